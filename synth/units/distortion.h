// Waveshaper and degrader of voices (mono) and channels (stereo): overdrive,
// clip, bit crusher, decimator and six filter modes.
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"
#include "synth/units/voice_filter.h"

namespace zpm {

struct Distortion {
    int32_t mode;          // 0 Off, 1 OD, 2 Clip, 3 Crush, 4 Dec, 5 LPF .. 10 MoL
    float gain, scale, offset;
    float crush_prescale;
    int32_t crush_step, crush_xor;
    uint32_t dec_counter, dec_step;
    float held_left, held_right;
    VoiceFilter filter_left, filter_right;
};

void dist_init(Distortion& d);
// params: Mode, InGain, Param 1, Param 2.
void dist_set(Distortion& d, const RateConstants& rc, const float params[4]);
void dist_render_mono(Distortion& d, const float* in, float* out, int n);
// n interleaved stereo frames.
void dist_render_stereo(Distortion& d, const float* in, float* out, int n);

// The rational arctangent of the overdrive; its shape is part of the sound.
float fast_atan(float v);

}  // namespace zpm
