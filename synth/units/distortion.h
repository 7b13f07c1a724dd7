// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Waveshaper and degrader of voices (mono) and channels (stereo): overdrive,
// clip, bit crusher, decimator and six filter modes.
//
// Parameters: Mode, InGain (32 is unity, 16 per octave), Param 1, Param 2.
// OD folds loud signals back down through fast_atan rather than saturating;
// Crush quantises on integers and flips bits chosen by Param 2; Dec holds a
// sample until a 32-bit counter carries. The filter modes run VoiceFilter
// instances with Cutoff = Param 1 and Reso = Param 2.
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"
#include "synth/units/voice_filter.h"

namespace zpm {

enum DistortionMode : int32_t {
    kDistOff = 0, kDistOverdrive, kDistClip, kDistCrush, kDistDecimate,
    kDistLowPass, kDistBandPass, kDistHighPass, kDistNotch, kDistAllPass, kDistMoogLow
};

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
// params: Mode, InGain, Param 1, Param 2. Fields the mode does not use keep
// their values, so a decimator resumes where it stopped.
void dist_set(Distortion& d, const RateConstants& rc, const float params[4]);
void dist_render_mono(Distortion& d, const float* in, float* out, int n);
// n interleaved stereo frames.
void dist_render_stereo(Distortion& d, const float* in, float* out, int n);

// The rational arctangent of the overdrive; its shape is part of the sound.
float fast_atan(float v);

// Its coefficients, doubles: each operation that involves one is done in
// double and rounded to float at once. Between 1 and 2 the reflection
// (pi/2 - a (a^2 + inner) / (a^4 + den2 a^2 + den4)), elsewhere
// v (1 + outer v^2) / (1 + den2 v^2 + den4 v^4).
inline constexpr double kAtanNumInner = 0.431597974;
inline constexpr double kAtanNumOuter = 0.43157974;
inline constexpr double kAtanDen2 = 0.76443945;
inline constexpr double kAtanDen4 = 0.05831938;
inline constexpr float kAtanHalfPi = 1.57079632679490f;   // pi/2 as a float

// fast_atan's two forms, written once for one value and for the lanes: F is
// float or a vector of floats, and in_double(x, op) applies op to x in
// double and rounds the result to float (each lane on its own). a is |v|,
// a2 and a4 its square and fourth power.
//
// Between 1 and 2: the reflection, before the sign of v is given to it.
template <typename F, typename InDouble>
inline F atan_reflected(F a, F a2, F a4, InDouble in_double) {
    const F num = a * in_double(a2, [](auto w) { return w + kAtanNumInner; });
    const F den2 = in_double(a2, [](auto w) { return kAtanDen2 * w; });
    const F den = in_double(a4 + den2, [](auto w) { return w + kAtanDen4; });
    return kAtanHalfPi - num / den;
}
// Everywhere else the rational form's numerator and denominator (which
// overflows from about 4e9 on).
template <typename F, typename InDouble>
inline void atan_rational(F v, F a2, F a4, InDouble in_double, F& num, F& den) {
    num = v * (1.0f + in_double(a2, [](auto w) { return kAtanNumOuter * w; }));
    den = (1.0f + in_double(a2, [](auto w) { return kAtanDen2 * w; })) +
          in_double(a4, [](auto w) { return kAtanDen4 * w; });
}

}  // namespace zpm
