// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// One of a voice's three oscillators: box-filtered Saw/Tri and Pulse, sine,
// coloured noise, FM from the earlier oscillators, and the auxiliary buses.
//
// Each oscillator works on the voice's mono buffer in place: modes 1 to 4 add
// to what the earlier oscillators left (or multiply it, with ring), modes 5 to
// 7 replace it (or multiply it). Saw/Tri and Pulse output the exact mean of
// the ideal waveform over the phase interval since the previous sample, which
// keeps them free of the worst aliasing. Phases are 32-bit and wrap once per
// cycle; their top 23 bits are the fraction the waveforms use.
#pragma once

#include <cstdint>

#include "synth/engine_counts.h"
#include "synth/numerics.h"
#include "synth/rate_constants.h"

namespace zpm {

enum OscillatorMode : int32_t {
    kOscOff = 0, kOscSawTri, kOscPulse, kOscSin, kOscNoise, kOscFm, kOscAuxA, kOscAuxB
};

struct Oscillator {
    int32_t mode;          // 0 Off, 1 Saw/Tri, 2 Pulse, 3 Sin, 4 Noise, 5 FM, 6 AuxA, 7 AuxB
    int32_t ring;          // bit 0: multiply the buffer instead of adding/replacing
    uint32_t phase;        // one cycle per 2^32
    uint32_t phase_step;
    uint32_t break_point;  // where Saw/Tri turns and Pulse goes low
    float noise_freq, noise_damp;
    uint32_t noise_seed;
    float gain;            // Volume / 128
    float noise_low, noise_band;
    float note;            // voice note plus voice transpose, semitones
    float pitch_offset;    // own transpose and detune, semitones
};

// index 0, 1, 2 for Osc 1..3: each has its own fixed noise seed, so notes
// started with full key sync repeat their noise exactly.
void osc_init(Oscillator& osc, int index);
// params: Mode, Ringmod, Txpose, Detune, Color, Volume (0..128).
void osc_set(Oscillator& osc, const RateConstants& rc, const float params[6]);
// Phase step from note and pitch_offset, after a change of note (the rest,
// the noise colour included, depends on the parameters alone).
void osc_update_pitch(Oscillator& osc, const RateConstants& rc);
// Works on the voice's mono buffer in place; aux_a and aux_b are the
// interleaved stereo auxiliary buses, read by modes 6 and 7 only.
void osc_render(Oscillator& osc, float* buffer, int n, const float* aux_a, const float* aux_b);

// White noise in [-1, 1) from the generator's state (F and U float and
// uint32_t, or vectors of them).
template <typename F, typename U>
inline F noise_white(U seed) {
    return 2.0f * phase_fraction_of<F>(seed) - 1.0f;
}

// The noise waveform's colour filter, one sample of white noise r, written
// once for the unit and the lanes (T float or a vector of floats): a
// state-variable filter whose damping comes from Color, q = 1 nearly flat,
// small q ringing around its frequency F; g the oscillator's gain.
template <typename T>
inline T noise_filter_step(T r, T F, T q, T g, T& low, T& band) {
    low = low + band * F;
    const T high = r - band * q - low;
    band = band + high * F;
    return g * (q * (high + low) + band);
}

// Noise oscillators side by side in the lanes, one per lane: the waveform
// alone, without gain applied to any buffer.
struct NoiseLanes {
    uint32_t seed[kLanes];
    float low[kLanes], band[kLanes];
    float freq[kLanes], damp[kLanes], gain[kLanes];
};
inline void noise_pack(const Oscillator& o, NoiseLanes& l, int lane) {
    l.seed[lane] = o.noise_seed;
    l.low[lane] = o.noise_low;
    l.band[lane] = o.noise_band;
    l.freq[lane] = o.noise_freq;
    l.damp[lane] = o.noise_damp;
    l.gain[lane] = o.gain;
}
inline void noise_unpack(Oscillator& o, const NoiseLanes& l, int lane) {
    o.noise_seed = l.seed[lane];
    o.noise_low = l.low[lane];
    o.noise_band = l.band[lane];
}

// The engine's polynomial sine (FM mode and the sine LFO). The argument is
// reduced modulo 2 pi with the sign of x and folded into [-pi/2, pi/2] from
// above only; a negative remainder below -pi/2 enters the polynomial as it
// is, and that shape is part of the FM sound.
float fast_sin(float x);

}  // namespace zpm
