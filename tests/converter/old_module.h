// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Writes song images in the layout of any sound-bank version 0..6, by hand,
// for the converter's tests: one channel with a short note, program changes
// stored as given, the global block and the patches of that version.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zpm::test {

// A patch in the current layout; old_module() drops what a version lacks.
struct FullPatch {
    std::array<uint8_t, 89> params;
    // source, amount, destination as current parameter indices
    std::vector<std::array<uint8_t, 3>> mods;
};

struct OldModuleSpec {
    int version;
    std::vector<FullPatch> patches;
    // Bytes of the program plane as stored (delta-coded), one event each.
    std::vector<uint8_t> program_bytes = {0};
    // Current-layout globals; default: neutral_globals().
    std::optional<std::vector<uint8_t>> globals;
    // Stored speech texts; none: the speech size field is written as 0.
    std::vector<std::string> texts;
    bool omit_speech_field = false;

    OldModuleSpec(int v, std::vector<FullPatch> p) : version(v), patches(std::move(p)) {}
    OldModuleSpec& programs(std::vector<uint8_t> stored) { program_bytes = std::move(stored); return *this; }
    OldModuleSpec& text(std::string t) { texts.push_back(std::move(t)); return *this; }
    OldModuleSpec& omit_speech() { omit_speech_field = true; return *this; }
};

std::vector<uint8_t> old_module(const OldModuleSpec& spec);

// Index of current parameter j in version v's patch layout.
int old_index(int j, int v);

// Offset of the patch map (its first offset entry) inside an old_module image.
size_t patch_map_offset(const std::vector<uint8_t>& image);

}  // namespace zpm::test
