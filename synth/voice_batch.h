// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Many voices rendered together: the oscillators voice by voice, then the
// filters, distortion filters, DC blockers and amplitude of up to 48 voices
// at a time in SIMD lanes. Each voice ends exactly as voice_render would leave
// it, and its left and right contributions are handed back instead of being
// added, so the caller adds them into the channels in its own order.
#pragma once

#include "synth/rate_constants.h"
#include "synth/voice.h"

namespace zpm {

// A voice whose oscillators read the auxiliary buses depends on the channels
// before its own in the frame; it cannot be rendered ahead of them.
bool voice_reads_aux_buses(const SynthVoice& v);

// One voice of a batch: its scratch (two mono buffers of n floats) and where
// its n interleaved stereo samples go.
struct BatchVoice {
    SynthVoice* voice;
    float* work;
    float* work2;
    float* out;
};

// The auxiliary buses as the channels before the voices' own have filled
// them, for oscillators that read them; null when no voice of the batch
// reads them.
struct AuxBuses {
    const float* a = nullptr;
    const float* b = nullptr;
};

// Renders count voices: their filters, distortion filters, DC blockers and
// amplitude side by side in the lanes, or, with plain set, each voice's
// units on their own (the engine's plain path). Both run the one routing.
void voice_render_batch(const BatchVoice* voices, int count, const RateConstants& rc, int n,
                        AuxBuses aux = {}, bool plain = false);

// One voice on the plain path, added into buffers.channel_buffer.
void voice_render(SynthVoice& v, const RateConstants& rc, const VoiceBuffers& buffers, int n);

}  // namespace zpm
