// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "old_module.h"

#include <stdexcept>

#include "format/module_info.h"
#include "format/patch_layout.h"
#include "format/patch_map.h"
#include "format/song_image.h"
#include "support/song_builder.h"

namespace zpm::test {

// Counts the current parameters before j that exist in version v. If all of 0..j-1 exist the
// result is j. For j = kPatchParamTotal the result is the parameter count of v.
int old_index(int j, int v) {
    int n = 0;
    for (int k = 0; k < j; ++k) n += kPatchParams[k].since_version <= v;
    return n;
}

// Uses 480 ticks per quarter at 120 bpm, so the note ending at tick 480 lasts half a second.
std::vector<uint8_t> old_module(const OldModuleSpec& spec) {
    const int v = spec.version;
    SongEvents song;
    song.time_division = 480;
    song.max_time = 960;
    song.tempo = {{0, 500000, 4, 2, 24}};   // 120 bpm, 4/4
    // Channel 0: note 60 from tick 0 to 480, and the program changes at tick 0
    // whose bytes are stored as given (each value is the sum of the bytes so far).
    ChannelEvents& ch = song.channels[0];
    ch.notes = {{0, 60, 100}, {480, 60, 0}};
    uint8_t program = 0;
    // Each program value is the running sum of the stored bytes, wrapping modulo 256. For example,
    // {0, 1} gives programs 0 and 1.
    for (uint8_t stored : spec.program_bytes) ch.programs.push_back({0, program += stored, 0});

    // Keeps only the globals that exist in version v, in current order. A supplied globals vector
    // needs kGlobalParamTotal entries.
    const std::vector<uint8_t> globals = spec.globals ? *spec.globals : neutral_globals();
    for (int i = 0; i < kGlobalParamTotal; ++i)
        if (kGlobalParams[i].since_version <= v) song.globals.push_back(globals[i]);

    std::vector<std::vector<uint8_t>> patches;
    for (const FullPatch& p : spec.patches) {
        std::vector<uint8_t> params;
        for (int j = 0; j < kPatchParamTotal; ++j)
            if (kPatchParams[j].since_version <= v) params.push_back(p.params[j]);
        std::vector<ModEntry> mods;
        // Mod destinations are current indices, translated to v's layout through old_index.
        for (const auto& m : p.mods) mods.push_back({m[0], m[1], static_cast<uint8_t>(old_index(m[2], v))});
        patches.push_back(patch_encode(params, mods));
    }
    song.patch_map = patch_map_encode(patches);
    song.texts = spec.texts;

    std::vector<uint8_t> out;
    std::string why;
    // An encoder failure throws with the encoder's reason instead of returning a partial image.
    if (!song_image_encode(song, out, why, spec.omit_speech_field ? SpeechField::omit_when_empty : SpeechField::write))
        throw std::runtime_error(why);
    return out;
}

// Walks the image with module_walk, ignoring its result, and reports where the patch map starts.
size_t patch_map_offset(const std::vector<uint8_t>& image) {
    ModuleInfo info;
    module_walk(image.data(), image.size(), info);
    return info.patch_map;
}

}  // namespace zpm::test
