// One of a voice's three oscillators: box-filtered Saw/Tri and Pulse, sine,
// coloured noise, FM from the earlier oscillators, and the auxiliary buses.
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"

namespace zpm {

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

void osc_init(Oscillator& osc, int index);
void osc_set(Oscillator& osc, const RateConstants& rc, const float params[6]);
void osc_update_pitch(Oscillator& osc, const RateConstants& rc);
// Works on the voice's mono buffer in place; aux_a and aux_b are the
// interleaved stereo auxiliary buses, read by modes 6 and 7 only.
void osc_render(Oscillator& osc, float* buffer, int n, const float* aux_a, const float* aux_b);

// The engine's polynomial sine (FM mode and the sine LFO).
float fast_sin(float x);

}  // namespace zpm
