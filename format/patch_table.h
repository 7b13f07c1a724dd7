// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A song's patches decoded once, when the song is loaded, into what the
// synthesizer plays from: each patch's stored parameter values as floats,
// its modulation entries as steps split by what they reach, and the few
// facts the frame planning asks about a patch. A program change then swaps
// a pointer, and the synthesizer reads no patch byte while it renders.
#pragma once

#include <cstdint>
#include <vector>

#include "format/patch_layout.h"
#include "format/patch_map.h"

namespace zpm {

// Parameters are stored as bytes, but only 0..127 are parameter values: the
// units' formulas hold up to 128, which modulation can reach. A larger byte
// in a damaged file would take roots of negative numbers or push filters
// past stability, so it plays as 127.
inline constexpr uint8_t kMaxStoredParam = 127;
inline float stored_param(uint8_t byte) {
    return static_cast<float>(byte < kMaxStoredParam ? byte : kMaxStoredParam);
}

// A modulation entry's amount as the factor its source is multiplied by:
// 64 adds nothing, 0 subtracts the source, 128 would add it. Exact in float.
inline float mod_factor(uint8_t amount) { return static_cast<float>(int(amount) - 64) / 64.0f; }

// The sources that move from frame to frame while a note sounds (the
// envelopes and LFOs), as against those that change only with an event.
inline bool moving_source(uint8_t source) { return source >= kModAmpEg && source <= kModLfo2; }

// One modulation entry as a refresh applies it: the source (kModNote for
// every byte from it up) and the factor.
struct ModStep {
    uint8_t source;
    uint8_t destination;
    float factor;
};

// How an oscillator's mode parameter is modulated: not at all, only by
// sources that stay until the next event, or by a moving one.
enum class ModeModulation : uint8_t { none, steady, moving };

struct DecodedPatch {
    float values[kPatchParamTotal];   // stored values, before modulation
    uint8_t max_poly;                 // the stored byte, as the voice allocation reads it
    // Whether the channel may hear the auxiliary buses through its receives:
    // a receive level that is not 0, or an entry that modulates one.
    bool receives_aux;
    // Whether an entry moves a channel parameter by a moving source: the
    // channel then follows the voice that played last.
    bool channel_follows_voice;
    ModeModulation osc_mode_modulation[3];
    // The entries that reach a voice's parameters (steps[0, voice_count))
    // and those that reach the channel's (the channel_count after them),
    // each in the order stored; entries that reach neither are dropped.
    int32_t voice_count, channel_count;
    uint32_t voice_sources, channel_sources;   // bit k: a step reads source k
    ModStep steps[kMaxModEntries];

    const ModStep* voice_steps() const { return steps; }
    const ModStep* channel_steps() const { return steps + voice_count; }
};

// Every patch a channel can select: programs beyond the map's table play
// program 0.
struct PatchTable {
    uint32_t entries = 0;                // offsets in the map's table (first offset / 4)
    std::vector<DecodedPatch> patches;   // one per reachable table entry
    const DecodedPatch& program(uint32_t program) const {
        return patches[program < patches.size() ? program : 0];
    }
};

// Decodes a map the loader has proven playable (patch_map_playable).
void patch_table_decode(PatchTable& table, const uint8_t* map);
// One patch of the current layout.
void patch_decode(DecodedPatch& out, const uint8_t* patch);

}  // namespace zpm
