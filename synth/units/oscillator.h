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

// The engine's polynomial sine (FM mode and the sine LFO). The argument is
// reduced modulo 2 pi with the sign of x and folded into [-pi/2, pi/2] from
// above only; a negative remainder below -pi/2 enters the polynomial as it
// is, and that shape is part of the FM sound.
float fast_sin(float x);

}  // namespace zpm
