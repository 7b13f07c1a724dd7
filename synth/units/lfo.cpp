// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/lfo.h"

#include <cmath>

#include "synth/numerics.h"
#include "synth/units/oscillator.h"

namespace zpm {

namespace {

constexpr uint32_t kTopBit = 0x80000000u;

enum Polarity : int32_t { kPositive = 0, kNegative = 1 };  // anything else: both

}  // namespace

void lfo_init(Lfo& lfo, uint32_t seed) {
    lfo.phase = 0;
    lfo.last_phase = 0;
    lfo.random_seed = seed;
}

void lfo_set(Lfo& lfo, const float params[7]) {
    lfo.mode = to_int(params[0]);
    lfo.key_sync = to_int(params[1]);
    lfo.env_mode = to_int(params[2]);
    // Rate 0 is one cycle in 4096 frames (11.9 s), 128 one in four frames.
    lfo.phase_step = static_cast<uint32_t>(to_int(ten_octaves(params[3]) * 1073741824.0f));
    lfo.start_phase = phase_from_fraction(params[4] / 128.0f);
    const float amplify = params[6];
    switch (to_int(params[5])) {
    case kPositive: lfo.gain = amplify; lfo.offset = 0.0f; break;
    case kNegative: lfo.gain = -amplify; lfo.offset = 0.0f; break;
    default: lfo.gain = amplify; lfo.offset = -amplify / 2.0f; break;
    }
}

void lfo_tick(Lfo& lfo) {
    const uint32_t phase = lfo.phase;
    float wave;
    switch (lfo.mode & 7) {
    case kLfoTri: {
        uint32_t q = phase << 1;
        if (phase & kTopBit) q = ~q;
        wave = phase_fraction(q);
        break;
    }
    case kLfoPulse:
        wave = (phase & kTopBit) ? phase_fraction(0xFFFFFFFFu) : 0.0f;
        break;
    case kLfoSin:
        wave = (fast_sin(kTwoPi * phase_fraction(phase)) + 1.0f) / 2.0f;
        break;
    case kLfoSampleHold:
        // A new value whenever the phase wrapped since the previous tick.
        if (phase < lfo.last_phase) lfo.random_seed = noise_step(lfo.random_seed);
        lfo.last_phase = phase;
        wave = phase_fraction(lfo.random_seed);
        break;
    default:  // Saw
        wave = phase_fraction(phase);
        break;
    }
    lfo.output = wave * lfo.gain + lfo.offset;
    const uint32_t next = phase + lfo.phase_step;
    // A one-shot LFO parks at the very end of its first cycle.
    lfo.phase = (next < phase && lfo.env_mode != 0) ? 0xFFFFFFFFu : next;
}

void lfo_key_sync(Lfo& lfo) {
    if (lfo.key_sync == 0) return;
    lfo.phase = lfo.start_phase;
    lfo.last_phase = 0xFFFFFFFFu;
}

}  // namespace zpm
