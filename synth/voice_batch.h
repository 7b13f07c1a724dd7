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

// The passes of a batch: the lanes', eight voices side by side, and the
// plain path's, each voice's units on their own (the reference the lanes are
// checked against). The bytes are the same.
struct VoiceKernels;
extern const VoiceKernels kVoiceLanes;
extern const VoiceKernels kVoicePlain;

// Renders count voices through one routing: their oscillators, filters,
// distortion, DC blockers and amplitude, each pass through kern.
void voice_render_batch(const BatchVoice* voices, int count, const RateConstants& rc, int n,
                        const VoiceKernels& kern, AuxBuses aux = {});

// One voice on the plain path, added into buffers.channel_buffer.
void voice_render(SynthVoice& v, const RateConstants& rc, const VoiceBuffers& buffers, int n);

}  // namespace zpm
