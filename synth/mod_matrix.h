// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The modulation matrix: each frame's voice and channel parameters, the
// patch's stored values moved by its modulation steps, and what each voice
// and channel was last set from, so that a frame converts only what moved.
// Part of the synthesizer (synth.h); this is the record it owns there.
#pragma once

#include <cstdint>

#include "format/patch_layout.h"
#include "synth/engine_counts.h"

namespace zpm {

struct SynthInstance;

inline constexpr int kVoiceParamRow = cache_row(kVoiceParamCount);
inline constexpr int kChannelParamRow = cache_row(kChannelParamCount);
inline constexpr int kSourceRow = cache_row(kModNote + 1);

struct ModMatrix {
    alignas(kCacheLine) float voice_params[kVoiceCount][kVoiceParamRow];
    // What each voice's units were last set from, so that a frame converts
    // only the parameters that moved (not valid after an init or a note-on).
    alignas(kCacheLine) float voice_applied[kVoiceCount][kVoiceParamRow];
    alignas(kCacheLine) float voice_applied_sources[kVoiceCount][kSourceRow];
    int32_t voice_applied_note[kVoiceCount];
    uint32_t voice_applied_generation[kVoiceCount];
    bool voice_applied_valid[kVoiceCount];
    alignas(kCacheLine) float channel_params[kChannelCount][kChannelParamRow];
    // What each channel's parameters were last set from, as for the voices.
    alignas(kCacheLine) float channel_applied_sources[kChannelCount][kSourceRow];
    uint32_t channel_applied_generation[kChannelCount];
    bool channel_applied_valid[kChannelCount];
};

// The next refresh sets every unit of the voice (after a note-on that may
// have initialised some) or converts every channel parameter (after the
// channel's effects were cleared).
void forget_voice_params(SynthInstance& s, int voice);
void forget_channel_params(SynthInstance& s, int channel);

// Value of a modulation source, read from the source voice as it stands.
float mod_source(const SynthInstance& s, int channel, int voice, uint8_t source);
// Adds one modulation step and clamps at once to 0..128: a result with the
// sign bit set (including -0.0) becomes +0.0.
void add_mod(float& target, float source_value, float factor);

}  // namespace zpm
