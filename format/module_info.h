// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Where the parts of a module lie, as version detection and conversion see
// them. The module is walked with the wider limits of the older-module walk
// (kConvertWalkLimits), so that a module the player refuses can still be
// read; only what detection and conversion need is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/limits.h"

namespace zpm {

struct ProgramTrack {
    int32_t count;      // 0 for a channel without notes
    size_t position;    // first byte of the track's time planes
};

struct ModuleInfo {
    size_t globals_size_field;   // offset of the globals_size field
    uint32_t globals_size;
    size_t globals;              // offset of the global parameter block
    uint32_t patch_map_size;     // 0 when the walk stopped before it
    size_t patch_map;            // offset of the patch map
    int32_t speech_size;         // 0 when there is no speech block
    size_t speech_block;         // offset of the speech bytes (after the size field)
    ProgramTrack programs[kSongChannels];
};

// Walks the image. False when a count is negative or a track, block or
// field would reach past the end of the image; reason then says where.
// A size over the walk's limits is not a failure: the walk stops and
// leaves the later fields 0. A speech size field of 0..8192 after the patch
// map is taken as a block, any other as none.
bool module_walk(const uint8_t* image, size_t size, ModuleInfo& info, std::string* reason = nullptr);

}  // namespace zpm
