// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Control-rate LFO of a voice: Saw, Tri, Pulse, Sin and sample-and-hold, with
// key sync, one-shot (EnvMode) and polarity.
//
// Ticked once per frame. The waveform runs 0..1 and is scaled to 0..A,
// -A..0 or -A/2..A/2 (Polarity +, -, plus-minus) with A = Amplify. With
// EnvMode on, the phase stops at the end of the first cycle and the LFO holds
// its last value, which makes it a simple envelope.
#pragma once

#include <cstdint>

namespace zpm {

enum LfoMode : int32_t { kLfoSaw = 0, kLfoTri, kLfoPulse, kLfoSin, kLfoSampleHold };

struct Lfo {
    float output;
    int32_t mode;          // 0 Saw, 1 Tri, 2 Pulse, 3 Sin, 4 S+H; 5..7 as Saw
    int32_t key_sync;
    int32_t env_mode;
    uint32_t phase_step;
    uint32_t phase;
    uint32_t start_phase;
    float gain, offset;
    uint32_t random_seed;
    uint32_t last_phase;
};

// seed: a read of the instance's counter source (sample-and-hold state).
void lfo_init(Lfo& lfo, uint32_t seed);
// params: Mode, KeySync, EnvMode, Rate, Phase, Polarity, Amplify.
void lfo_set(Lfo& lfo, const float params[7]);
void lfo_tick(Lfo& lfo);
// At every note-on: with key sync, restart at the start phase and make the
// next S+H tick draw a new value.
void lfo_key_sync(Lfo& lfo);

}  // namespace zpm
