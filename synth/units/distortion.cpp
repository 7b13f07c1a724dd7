// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/distortion.h"

#include <cmath>
#include <limits>

#include "synth/numerics.h"

namespace zpm {

namespace {

// Crush keeps results symmetric: -32768 is never produced.
constexpr int32_t kCrushLimit = 32767;
constexpr float kCrushOutScale = 3.0517578125e-05f;  // 1 / 32768
constexpr int kCrushXorShift = 9;

// The rational arctangent. Its four coefficients are doubles; each operation
// that involves one is done in double and rounded to float at once, and every
// other operation (pi/2 included, a float) stays in float. Between 1 and 2 it
// uses the arctangent's reflection; everywhere else the plain rational form,
// which from 2 on falls back towards 0 and so folds loud signals.
inline float fast_atan_inline(float v) {
    const auto in_double = [](float x, auto op) { return static_cast<float>(op(static_cast<double>(x))); };
    const float a = std::fabs(v);
    const float a2 = a * a;
    const float a4 = a2 * a2;
    if (a >= 1.0f && a < 2.0f) {
        const float r = atan_reflected(a, a2, a4, in_double);
        return v < 0.0f ? -r : r;
    }
    float num, den;
    atan_rational(v, a2, a4, in_double, num, den);
    // From about 4e9 on the quartic overflows and the form gives its limit,
    // a signed 0 (it falls as 7.4 / v); from about 9e12 on the numerator
    // overflows as well, and infinity over infinity would be NaN.
    if (den > std::numeric_limits<float>::max()) return std::copysign(0.0f, v);
    return num / den;
}

void copy_if_distinct(const float* in, float* out, int n) {
    if (in == out) return;
    for (int i = 0; i < n; ++i) out[i] = in[i];
}

void overdrive_loop(const Distortion& d, const float* in, float* out, int n) {
    const float gain = d.gain, offset = d.offset, scale = d.scale;
    for (int i = 0; i < n; ++i) out[i] = fast_atan_inline(in[i] * gain + offset) * scale;
}

void clip_loop(const Distortion& d, const float* in, float* out, int n) {
    const float gain = d.gain, offset = d.offset, scale = d.scale;
    for (int i = 0; i < n; ++i) {
        float v = in[i] * gain + offset;
        v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        out[i] = v * scale;
    }
}

void crush_loop(const Distortion& d, const float* in, float* out, int n) {
    const float prescale = d.crush_prescale;
    const uint32_t step = static_cast<uint32_t>(d.crush_step);
    const int32_t flip = d.crush_xor;
    for (int i = 0; i < n; ++i) {
        // The product wraps in 32 bits like the machine multiply it stands for.
        int32_t t = static_cast<int32_t>(static_cast<uint32_t>(to_int(in[i] * prescale)) * step);
        t = t < -kCrushLimit ? -kCrushLimit : (t > kCrushLimit ? kCrushLimit : t);
        t ^= flip;
        out[i] = static_cast<float>(t) * kCrushOutScale;
    }
}

// The held sample changes whenever the counter carries out of 32 bits; it is
// output in the sample in which it is taken.
void decimate_mono(Distortion& d, const float* in, float* out, int n) {
    uint32_t counter = d.dec_counter;
    const uint32_t step = d.dec_step;
    float held = d.held_left;
    for (int i = 0; i < n; ++i) {
        const uint32_t next = counter + step;
        if (next < counter) held = in[i];
        counter = next;
        out[i] = held;
    }
    d.dec_counter = counter;
    d.held_left = held;
}

void decimate_stereo(Distortion& d, const float* in, float* out, int n) {
    uint32_t counter = d.dec_counter;
    const uint32_t step = d.dec_step;
    float held_l = d.held_left, held_r = d.held_right;
    for (int i = 0; i < n; ++i) {
        const uint32_t next = counter + step;
        if (next < counter) {
            held_l = in[2 * i];
            held_r = in[2 * i + 1];
        }
        counter = next;
        out[2 * i] = held_l;
        out[2 * i + 1] = held_r;
    }
    d.dec_counter = counter;
    d.held_left = held_l;
    d.held_right = held_r;
}

// The modes without memory; len counts floats, so a stereo block is one run.
void render_stateless(const Distortion& d, const float* in, float* out, int len) {
    switch (d.mode) {
    case kDistOverdrive: overdrive_loop(d, in, out, len); return;
    case kDistClip: clip_loop(d, in, out, len); return;
    case kDistCrush: crush_loop(d, in, out, len); return;
    default: copy_if_distinct(in, out, len); return;
    }
}

}  // namespace

float fast_atan(float v) { return fast_atan_inline(v); }

void dist_init(Distortion& d) {
    d.dec_counter = 0;
    d.held_left = d.held_right = 0.0f;
    vcf_init(d.filter_left);
    vcf_init(d.filter_right);
}

void dist_set(Distortion& d, const RateConstants& rc, const float params[4]) {
    d.mode = to_int(params[0]);
    d.gain = exp2f((params[1] - 32.0f) / 16.0f);
    const float p1 = params[2];
    const float p2 = params[3];
    switch (d.mode) {
    case kDistOverdrive:
        d.scale = (p1 / 128.0f) / atanf(d.gain);
        d.offset = d.gain * (p2 - 64.0f) / 64.0f;
        break;
    case kDistClip:
        d.scale = p1 / 128.0f;
        d.offset = d.gain * (p2 - 64.0f) / 64.0f;
        break;
    case kDistCrush: {
        const float divisor = 256.0f * p1 + 1.0f;
        d.crush_step = to_int(divisor);
        d.crush_prescale = d.gain * 32768.0f / divisor;
        d.crush_xor = static_cast<int32_t>(static_cast<uint32_t>(to_int(p2)) << kCrushXorShift);
        break;
    }
    case kDistDecimate: {
        // P1 128 overflows to 0x80000000, which shifts to 0 and freezes.
        d.dec_step = phase_from_fraction(ten_octaves(p1));
        break;
    }
    case kDistLowPass: case kDistBandPass: case kDistHighPass:
    case kDistNotch: case kDistAllPass: case kDistMoogLow: {
        const float filter_params[3] = {static_cast<float>(d.mode - 4), p1, p2};
        vcf_set(d.filter_left, rc, filter_params);
        vcf_set(d.filter_right, rc, filter_params);
        break;
    }
    default: break;  // Off, and modes no patch can hold
    }
}

void dist_render_mono(Distortion& d, const float* in, float* out, int n) {
    if (d.mode == kDistDecimate) {
        decimate_mono(d, in, out, n);
    } else if (d.mode >= kDistLowPass && d.mode <= kDistMoogLow) {
        d.filter_left.stride = 1;
        vcf_render(d.filter_left, in, out, n);
    } else {
        render_stateless(d, in, out, n);
    }
}

void dist_render_stereo(Distortion& d, const float* in, float* out, int n) {
    if (d.mode == kDistDecimate) {
        decimate_stereo(d, in, out, n);
    } else if (d.mode == kDistMoogLow) {
        // Left and right alternate through one ladder as a single signal.
        d.filter_left.stride = 1;
        vcf_render(d.filter_left, in, out, 2 * n);
    } else if (d.mode >= kDistLowPass && d.mode < kDistMoogLow) {
        d.filter_left.stride = 2;
        d.filter_right.stride = 2;
        vcf_render(d.filter_left, in, out, n);
        vcf_render(d.filter_right, in + 1, out + 1, n);
    } else {
        render_stateless(d, in, out, 2 * n);
    }
}

}  // namespace zpm
