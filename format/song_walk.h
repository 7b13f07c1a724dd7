// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The walk through a ZPM song image: where the tempo track, the 16 channel
// blocks, the global parameter block, the patch map and the speech size
// field lie, as offsets from the start of the image. Every read and skip is
// checked against the end of the image first (ByteReader), so no count,
// size or offset from the file makes the walk read outside it.
//
// Layout, in order: time_division, max_time and the tempo event count G
// (int32 each); the tempo track (10 * G bytes); per channel a note count N
// and, when N is not 0, the note, program, bend and 7 controller tracks,
// each after its own count; globals_size and the global block;
// patch_map_size and the patch map; then, unless the image ends right
// there, the speech size field and the speech block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/limits.h"

namespace zpm {

struct TrackSpan {
    int32_t count = 0;
    size_t offset = 0;   // first byte of the time planes
};

struct ChannelSpans {
    TrackSpan notes;     // a channel of note count 0 has no other track
    TrackSpan programs, bends;
    TrackSpan controllers[kControllerTracks];
};

struct SongWalk {
    int32_t time_division = 0;
    int32_t max_time = 0;
    TrackSpan tempo;
    ChannelSpans channels[kSongChannels];
    size_t globals_size_field = 0;   // offset of the globals_size field
    uint32_t globals_size = 0;       // as stored (a negative size reads as a large one)
    size_t globals = 0;
    uint32_t patch_map_size = 0;     // 0 until the map was found inside its limit
    size_t patch_map = 0;
    bool speech_field = false;       // the image goes on after the patch map
    int32_t speech_size = 0;         // the field as stored; what counts as a block is the reader's rule
    size_t speech_block = 0;         // offset right after the field
};

// The largest global block and patch map a walk goes past, each size read
// as unsigned.
struct WalkLimits {
    uint32_t max_globals_size;
    uint32_t max_patch_map_size;
};
inline constexpr WalkLimits kPlayerWalkLimits{kMaxGlobalsSize, kMaxPatchMapSize};
inline constexpr WalkLimits kConvertWalkLimits{kConvertMaxGlobalsSize, kConvertMaxPatchMapSize};

enum class WalkEnd {
    complete,     // walked to the speech size field (or the end right after the patch map)
    over_limit,   // stopped at a global block or patch map over its limit
    damaged,      // a count is negative, or something runs past the end of the image
};

// The first bytes of every song: time_division, max_time and the tempo
// event count.
inline constexpr size_t kSongHeadSize = 12;

// Whether the first bytes of a file look like the start of a song, for
// telling songs from other files by their content: a time division a song
// can use, no negative count, and, when file_size is not 0, a file long
// enough for the tempo track and the 16 channel blocks. Only loading the
// song is sure.
bool song_head_plausible(const uint8_t* head, size_t size, uint64_t file_size);

// Walks the image into walk. reason, when given, receives a one-line
// explanation of an over_limit or damaged end.
WalkEnd walk_song(const uint8_t* image, size_t size, const WalkLimits& limits, SongWalk& walk,
                  std::string* reason = nullptr);

}  // namespace zpm
