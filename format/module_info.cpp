// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/module_info.h"

#include "format/song_walk.h"

namespace zpm {

bool module_walk(const uint8_t* image, size_t size, ModuleInfo& info, std::string* reason) {
    info = ModuleInfo{};
    SongWalk w;
    const WalkEnd end = walk_song(image, size, kConvertWalkLimits, w, reason);
    if (end == WalkEnd::damaged) {
        // conzpm has always named the tempo track for any fault of its count
        // (missing, negative or too large); its users' scripts may match
        // that line.
        if (reason && (w.tempo.count < 0 || (size >= 8 && size < 12)))
            *reason = "the tempo track runs past the end of the file";
        return false;
    }
    for (int c = 0; c < kSongChannels; ++c) info.programs[c] = {w.channels[c].programs.count, w.channels[c].programs.offset};
    info.globals_size_field = w.globals_size_field;
    info.globals_size = w.globals_size;
    info.globals = w.globals;
    info.patch_map_size = w.patch_map_size;
    info.patch_map = w.patch_map;
    if (end == WalkEnd::over_limit) {
        if (reason) reason->clear();
        return true;
    }
    if (!w.speech_field || w.speech_size < 0 || w.speech_size > kConvertMaxSpeechSize) return true;
    if (uint64_t(w.speech_size) > size - w.speech_block) {
        if (reason) *reason = "the speech block runs past the end of the file";
        return false;
    }
    info.speech_block = w.speech_block;
    info.speech_size = w.speech_size;
    return true;
}

}  // namespace zpm
