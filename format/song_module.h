// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The parsed view of a ZPM song image as a player opens it: where the tempo
// track, the 16 channel blocks, the global parameters, the patch map and the
// speech texts lie. It points into the image and copies nothing; the image
// must stay alive and unchanged while the song is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/limits.h"

namespace zpm {

enum class LoadResult { loaded, not_loaded, load_fault };

const char* load_result_name(LoadResult r);

struct ChannelTracks {
    int32_t note_count;
    const uint8_t* notes;
    int32_t program_count;
    const uint8_t* programs;
    int32_t bend_count;
    const uint8_t* bends;
    int32_t controller_count[kControllerTracks];
    const uint8_t* controllers[kControllerTracks];
};

struct SongModule {
    int32_t time_division;
    int32_t tick_divisor;      // time_division * 10000
    int32_t max_time;
    int32_t global_count;
    const uint8_t* global_events;
    ChannelTracks channels[kSongChannels];
    int32_t globals_size;
    const uint8_t* globals;
    int32_t patch_map_size;
    const uint8_t* patch_map;
    int32_t speech_size;       // 0 when there is no speech block
    const uint8_t* speech_block;
    int32_t text_count;
    const char* speech_texts[kSongTextSlots];
};

// Walks the image into m. not_loaded when the global block or the patch map
// is over the player's limits; load_fault when the image does not hold what
// it declares, when the synthesizer would later have to read outside it
// (global bytes, patch map, patches), or when the module was written by an
// older synthesizer version (it plays once converted). reason, when given,
// receives a one-line explanation.
LoadResult song_open(SongModule& m, const uint8_t* image, size_t size, std::string* reason = nullptr);

}  // namespace zpm
