// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/patch_table.h"

namespace zpm {

// Reads without bounds checks, so the patch must be in the current layout and lie inside a map
// proven by patch_map_playable.
void patch_decode(DecodedPatch& out, const uint8_t* patch) {
    for (int i = 0; i < kPatchParamTotal; ++i) out.values[i] = stored_param(patch[i]);
    // max_poly keeps the raw byte, unclamped, while the parameter values above are clamped to 127.
    out.max_poly = patch[kMaxPoly];
    // This starts from the stored receive levels; an entry that targets either receive can still
    // set it in the loop below.
    out.receives_aux = out.values[kAuxARecv] != 0.0f || out.values[kAuxBRecv] != 0.0f;
    out.channel_follows_voice = false;
    for (ModeModulation& m : out.osc_mode_modulation) m = ModeModulation::none;

    const int entries = patch_mod_count(patch);
    // Voice and channel steps are gathered apart and packed afterwards; 255 slots hold any
    // one-byte count.
    ModStep voice[kMaxModEntries], channel[kMaxModEntries];
    out.voice_count = out.channel_count = 0;
    out.voice_sources = out.channel_sources = 0;
    for (int k = 0; k < entries; ++k) {
        const ModEntry e = patch_mod_entry(patch, k);
        // Every source byte from kModNote up folds to kModNote, so all of them read the same
        // source and set the same bit.
        const uint8_t source = e.source < kModNote ? e.source : static_cast<uint8_t>(kModNote);
        const ModStep step{source, e.destination, mod_factor(e.amount)};
        // Voice destinations lie below kVoiceParamCount and channel destinations in
        // [kChannelParamBase, kMaxPoly); an entry outside both ranges is dropped.
        if (e.destination < kVoiceParamCount) {
            voice[out.voice_count++] = step;
            out.voice_sources |= uint32_t{1} << source;
            for (int i = 0; i < 3; ++i) {
                if (e.destination != kOscParamStart[i]) continue;
                ModeModulation& m = out.osc_mode_modulation[i];
                // moving wins over steady whatever the entry order: steady then moving gives
                // moving, and moving then steady stays moving.
                if (moving_source(source)) m = ModeModulation::moving;
                else if (m == ModeModulation::none) m = ModeModulation::steady;
            }
        } else if (e.destination >= kChannelParamBase && e.destination < kMaxPoly) {
            channel[out.channel_count++] = step;
            out.channel_sources |= uint32_t{1} << source;
            if (e.destination == kAuxARecv || e.destination == kAuxBRecv) out.receives_aux = true;
            if (moving_source(source)) out.channel_follows_voice = true;
        }
    }
    // Voice steps come first and channel steps follow, each in stored order, which is the split
    // that voice_steps and channel_steps rely on.
    for (int k = 0; k < out.voice_count; ++k) out.steps[k] = voice[k];
    for (int k = 0; k < out.channel_count; ++k) out.steps[out.voice_count + k] = channel[k];
}

void patch_table_decode(PatchTable& table, const uint8_t* map) {
    table.entries = patch_map_entries(map);
    const uint32_t reachable = patch_map_reachable(table.entries);
    table.patches.resize(reachable);
    // Only reachable programs are decoded (1 to 128 of them); program() sends any program beyond
    // them to patch 0.
    for (uint32_t p = 0; p < reachable; ++p) patch_decode(table.patches[p], patch_map_patch(map, p));
}

}  // namespace zpm
