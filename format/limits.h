// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Sizes and limits of a ZPM song image, named once for every reader and
// writer: how many bytes each kind of event takes in its track, how many
// tracks a channel has, and the largest blocks a player accepts.
#pragma once

#include <cstdint>

namespace zpm {

inline constexpr int kSongChannels = 16;
inline constexpr int kControllerTracks = 7;        // controllers 1..7

// Bytes per event, all planes together. Every track starts with three
// planes of delta-time bytes (low, middle, high).
inline constexpr int kTimePlanes = 3;
inline constexpr int kTempoEventSize = 10;         // 3 time, 4 tempo (one int32), 3 time signature
inline constexpr int kNoteEventSize = 5;           // 3 time, note, velocity
inline constexpr int kProgramEventSize = 4;        // 3 time, program
inline constexpr int kBendEventSize = 5;           // 3 time, first and second data byte
inline constexpr int kControllerEventSize = 4;     // 3 time, value

// Largest delta time a track can store (24 bits).
inline constexpr int32_t kMaxDelta = 0xFFFFFF;

// What a player accepts: a larger global block or patch map does not load;
// a speech block of kMaxSpeechSize bytes or more is ignored.
inline constexpr int32_t kMaxGlobalsSize = 16384;
inline constexpr int32_t kMaxPatchMapSize = 1048576;
inline constexpr int32_t kMaxSpeechSize = 8192;
inline constexpr int kSongTextSlots = 256;         // speech texts a song can address

// The older-module walk reads wider global blocks, so that it can convert a
// module the player refuses, and takes a speech block of up to 8192 bytes.
inline constexpr uint32_t kConvertMaxGlobalsSize = 131072;
inline constexpr uint32_t kConvertMaxPatchMapSize = 1048576;
inline constexpr int32_t kConvertMaxSpeechSize = 8192;

}  // namespace zpm
