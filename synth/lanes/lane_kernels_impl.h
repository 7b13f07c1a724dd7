// The lane kernels' bodies, compiled once per instruction set by the file that
// includes this one (inside its own namespace). Only the operations of the
// scalar units, in their order: add, subtract, multiply, and lane selects.
#pragma once

#include "synth/lanes/lane_kernels.h"

namespace {

typedef float Vec __attribute__((vector_size(4 * zpm::kLanes)));
typedef int32_t Mask __attribute__((vector_size(4 * zpm::kLanes)));

constexpr float kGuard = 3.814697265625e-06f;  // the units' 2^-18
constexpr float kSixth = 1.0f / 6.0f;          // the ladder's soft clip

[[gnu::always_inline]] inline Vec load(const float* p) {
    Vec v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store(float* p, Vec v) { __builtin_memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline Mask load_mask(const int32_t* p) {
    Mask m;
    __builtin_memcpy(&m, p, sizeof m);
    return m;
}
[[gnu::always_inline]] inline Vec splat(float x) { return Vec{} + x; }
// a where the mask is set, else b.
[[gnu::always_inline]] inline Vec select(Mask m, Vec a, Vec b) {
    return reinterpret_cast<Vec>((reinterpret_cast<Mask>(a) & m) | (reinterpret_cast<Mask>(b) & ~m));
}

void svf(zpm::SvfLanes& f, const float* in, float* out, int n) {
    const Vec F = load(f.freq), q = load(f.damp), eps = splat(kGuard);
    const Mask pick = load_mask(f.pick);
    const Mask is_low = pick == 1, is_band = pick == 2, is_high = pick == 3, is_notch = pick == 4;
    Vec low = load(f.low), band = load(f.band);
    for (int i = 0; i < n; ++i) {
        const Vec x = load(in + i * zpm::kLanes) + eps;
        low = low + band * F - eps;
        Vec high = x - band * q - low;
        band = band + high * F;
        low = low + band * F;
        high = x - band * q - low;
        band = band + high * F;
        const Vec all = high + band + low;
        Vec y = select(is_notch, high + low, all);
        y = select(is_high, high, y);
        y = select(is_band, band, y);
        y = select(is_low, low, y);
        store(out + i * zpm::kLanes, y);
    }
    store(f.low, low);
    store(f.band, band);
}

void ladder(zpm::LadderLanes& f, const float* in, float* out, int n) {
    const Vec P = load(f.pole_feedback), p = load(f.pole_gain), r = load(f.feedback);
    const Vec eps = splat(kGuard), sixth = splat(kSixth);
    const Mask high = load_mask(f.high) != 0;
    Vec last = load(f.last_input);
    Vec s1 = load(f.stage1), s2 = load(f.stage2), s3 = load(f.stage3), s4 = load(f.stage4);
    for (int i = 0; i < n; ++i) {
        const Vec s = load(in + i * zpm::kLanes);
        for (int pass = 0; pass < 2; ++pass) {
            const Vec x = s + eps - r * s4;
            const Vec n1 = P * s1 + p * (x + last);
            const Vec n2 = P * s2 + p * (n1 + s1);
            const Vec n3 = P * s3 + p * (n2 + s2);
            Vec n4 = P * s4 + p * (n3 + s3);
            n4 = n4 - n4 * n4 * n4 * sixth - eps;
            s1 = n1;
            s2 = n2;
            s3 = n3;
            s4 = n4;
            last = s;
        }
        store(out + i * zpm::kLanes, select(high, s - s4, s4));
    }
    store(f.last_input, last);
    store(f.stage1, s1);
    store(f.stage2, s2);
    store(f.stage3, s3);
    store(f.stage4, s4);
}

void voice_out(zpm::VoiceOutLanes& v, const float* in, float* left, float* right, int n) {
    const Vec R = splat(v.coefficient), eps = splat(kGuard);
    const Vec step = load(v.amp_step), gl = load(v.left_gain), gr = load(v.right_gain);
    Vec li = load(v.last_input), lo = load(v.last_output), amp = load(v.amp);
    for (int i = 0; i < n; ++i) {
        const Vec x = load(in + i * zpm::kLanes);
        const Vec y = (R * lo - li + x) + eps - eps;
        li = x;
        lo = y;
        const Vec s = y * amp;
        amp = amp + step;
        store(left + i * zpm::kLanes, s * gl + eps);
        store(right + i * zpm::kLanes, s * gr + eps);
    }
    store(v.last_input, li);
    store(v.last_output, lo);
    store(v.amp, amp);
}

}  // namespace
