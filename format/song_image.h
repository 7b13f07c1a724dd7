// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A whole ZPM song image as events by absolute tick, and its codec: the
// encoder writes header, tempo track, the 16 channel blocks, global block,
// patch map and speech block in their order; the decoder opens an image as a
// player does (song_open) and reads the tracks back into events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/limits.h"
#include "format/song_module.h"
#include "format/tracks.h"

namespace zpm {

struct ChannelEvents {
    std::vector<TrackEvent> notes, programs, bends;
    std::array<std::vector<TrackEvent>, kControllerTracks> controllers;
    bool operator==(const ChannelEvents&) const = default;
    bool empty() const;
    // The notes a listener hears: note events with a velocity (the track
    // also holds the releases).
    size_t notes_struck() const;
};

struct SongEvents {
    int32_t time_division = 480;
    int32_t max_time = 0;
    std::vector<TempoEvent> tempo;
    std::array<ChannelEvents, kSongChannels> channels;
    std::vector<uint8_t> globals;
    std::vector<uint8_t> patch_map;
    std::vector<std::string> texts;
    bool operator==(const SongEvents&) const = default;
};

// Whether the image gets a speech size field when there are no texts: a
// file may end right after its patch map.
enum class SpeechField { write, omit_when_empty };

// Appends the image of song to out. Every track must be in tick order with
// gaps of at most kMaxDelta, and a channel without notes must have no other
// events (the format cannot carry them); otherwise false with a one-line
// reason naming the track, and out is left as it was.
bool song_image_encode(const SongEvents& song, std::vector<uint8_t>& out, std::string& why,
                       SpeechField speech = SpeechField::write);

// Reads an image back into events, opening it as a player does, so that an
// image a player would reject is rejected with its reason. Events keep their
// stored order; values are delta-decoded; ticks are summed in 64 bits.
LoadResult song_image_decode(const uint8_t* image, size_t size, SongEvents& song, std::string* reason = nullptr);

}  // namespace zpm
