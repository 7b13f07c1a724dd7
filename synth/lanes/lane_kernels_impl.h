// The lane kernels' bodies, compiled once per instruction set by the file that
// includes this one (inside its own namespace). Only the operations of the
// scalar units, in their order: add, subtract, multiply, and lane selects.
#pragma once

#include <cmath>

#include "synth/lanes/lane_kernels.h"
#include "synth/numerics.h"
#include "synth/units/oscillator_shapes.h"

namespace {

typedef float Vec __attribute__((vector_size(4 * zpm::kLanes)));
typedef int32_t Mask __attribute__((vector_size(4 * zpm::kLanes)));
typedef uint32_t UVec __attribute__((vector_size(4 * zpm::kLanes)));
typedef float Half __attribute__((vector_size(2 * zpm::kLanes)));
typedef double Wide __attribute__((vector_size(4 * zpm::kLanes)));   // half the lanes
typedef int64_t WideMask __attribute__((vector_size(4 * zpm::kLanes)));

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

// --- oscillators, kLanes samples of one oscillator at a time ---------------

constexpr UVec kIota = {0, 1, 2, 3, 4, 5, 6, 7};
static_assert(zpm::kLanes == 8, "kIota lists the lanes");

[[gnu::always_inline]] inline bool any(Mask m) {
    for (int k = 0; k < zpm::kLanes; ++k)
        if (m[k]) return true;
    return false;
}

// The top 23 bits of each phase as a fraction in [0, 1), as phase_fraction.
[[gnu::always_inline]] inline Vec fraction(UVec phase) {
    return reinterpret_cast<Vec>((phase >> 9) | 0x3F800000u) - 1.0f;
}

// Set where the row code names a crossing row.
[[gnu::always_inline]] inline Mask crossing(Mask code) {
    return ((Mask{} + static_cast<int32_t>(zpm::kCrossingRows)) >> code & 1) != 0;
}

enum class Combine { Add, Replace, Ring };

// Runs wave over the buffer in blocks of kLanes samples; wave(i, b) returns
// the waveform of samples i .. i + kLanes - 1 given the buffer there. The
// last, partial block runs on a copy.
template <Combine C, typename Wave>
[[gnu::always_inline]] inline void blocks(float* buffer, int n, Wave wave) {
    auto one = [&](int i, float* at) {
        const Vec b = load(at);
        const Vec w = wave(i, b);
        if constexpr (C == Combine::Ring) store(at, w * b);
        else if constexpr (C == Combine::Replace) store(at, w);
        else store(at, w + b);
    };
    int i = 0;
    for (; i + zpm::kLanes <= n; i += zpm::kLanes) one(i, buffer + i);
    if (i < n) {
        float tail[zpm::kLanes] = {};
        for (int k = 0; i + k < n; ++k) tail[k] = buffer[i + k];
        one(i, tail);
        for (int k = 0; i + k < n; ++k) buffer[i + k] = tail[k];
    }
}

// The flags of the Saw/Tri and Pulse rows for the phases of one block, as
// the scalar unit tracks them sample by sample: A, the previous phase lay
// below the break point; W, the phase wrapped on the way here; B, it lies
// below the break point now.
struct BlockRows {
    Mask code;
    Mask b;
};

[[gnu::always_inline]] inline BlockRows block_rows(UVec phase, uint32_t step, int32_t break_index) {
    const Mask b = reinterpret_cast<Mask>(phase >> 9) < break_index;
    const Mask a = reinterpret_cast<Mask>((phase - step) >> 9) < break_index;
    const Mask w = phase < step;
    return {(a & 4) | (w & 2) | (b & 1), b};
}

template <Combine C>
void saw_tri_blocks(zpm::Oscillator& o, float* buffer, int n) {
    const uint32_t phase = o.phase, step = o.phase_step;
    const int32_t break_index = static_cast<int32_t>(o.break_point >> 9);
    const zpm::SawTriRows rows(o.gain, zpm::phase_fraction(step), zpm::phase_fraction(o.break_point));
    const Vec c = splat(rows.c), one_c = splat(rows.one_c);
    blocks<C>(buffer, n, [&](int i, Vec) __attribute__((always_inline)) {
        const UVec ph = phase + (kIota + static_cast<uint32_t>(i)) * step;
        const BlockRows r = block_rows(ph, step, break_index);
        const Vec x = fraction(ph) - rows.c;
        // Inside a piece: g * (1 + (2x - f) / c) rising, g * (1 - (2x - f) / (1 - c)) falling.
        const Vec t = (2.0f * x - rows.f) / select(r.b, c, one_c);
        Vec w = rows.g * select(r.b, 1.0f + t, 1.0f - t);
        const Mask cross = crossing(r.code);
        if (any(cross)) {
            for (int k = 0; k < zpm::kLanes; ++k)
                if (cross[k]) w[k] = rows.row(static_cast<uint32_t>(r.code[k]), x[k]);
        }
        return w;
    });
    o.phase = phase + static_cast<uint32_t>(n) * step;
}

template <Combine C>
void pulse_blocks(zpm::Oscillator& o, float* buffer, int n) {
    const uint32_t phase = o.phase, step = o.phase_step;
    const int32_t break_index = static_cast<int32_t>(o.break_point >> 9);
    const zpm::PulseRows rows(o.gain, zpm::phase_fraction(step), zpm::phase_fraction(o.break_point));
    const Vec high = splat(rows.g), low = splat(-rows.g);
    blocks<C>(buffer, n, [&](int i, Vec) __attribute__((always_inline)) {
        const UVec ph = phase + (kIota + static_cast<uint32_t>(i)) * step;
        const BlockRows r = block_rows(ph, step, break_index);
        Vec w = select(r.b, high, low);
        const Mask cross = crossing(r.code);
        if (any(cross)) {
            const Vec p = fraction(ph);
            for (int k = 0; k < zpm::kLanes; ++k)
                if (cross[k]) w[k] = rows.row(static_cast<uint32_t>(r.code[k]), p[k]);
        }
        return w;
    });
    o.phase = phase + static_cast<uint32_t>(n) * step;
}

template <Combine C>
void sine_blocks(zpm::Oscillator& o, float* buffer, int n) {
    const uint32_t phase = o.phase, step = o.phase_step;
    const float g = o.gain;
    blocks<C>(buffer, n, [&](int i, Vec) __attribute__((always_inline)) {
        const UVec ph = phase + (kIota + static_cast<uint32_t>(i)) * step;
        // A quarter cycle ahead and mirrored, as the scalar unit does it.
        UVec u = ph + 0x40000000u;
        u = reinterpret_cast<UVec>(select(reinterpret_cast<Mask>(u) < 0, reinterpret_cast<Vec>(~u),
                                          reinterpret_cast<Vec>(u)));
        const Vec v = reinterpret_cast<Vec>((u >> 8) | 0x3F800000u);
        const Vec x = zpm::kOscPi * v - zpm::kOscThreeHalfPi;
        return g * zpm::sine_poly(x);
    });
    o.phase = phase + static_cast<uint32_t>(n) * step;
}

[[gnu::always_inline]] inline Wide wide_select(WideMask m, Wide a, Wide b) {
    return reinterpret_cast<Wide>((reinterpret_cast<WideMask>(a) & m) | (reinterpret_cast<WideMask>(b) & ~m));
}

// fmod(x, 2 pi) of half a block, exactly: for |x| below 2^24 the quotient
// and x - q * 2pi are exact in double, and a quotient one off (the division
// rounded) is put right by one more step. Lanes out of that range are left to
// the caller.
[[gnu::always_inline]] inline Wide fmod_two_pi_exact(Wide x) {
    constexpr double kPeriod = zpm::kTwoPi;
    constexpr double kInvPeriod = 1.0 / kPeriod;
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
    const Wide q = (x * kInvPeriod + kRound) - kRound;
    Wide r = x - q * kPeriod;
    r = wide_select((x >= 0.0) & (r < 0.0), r + kPeriod, r);
    r = wide_select((x < 0.0) & (r > 0.0), r - kPeriod, r);
    return r;
}

// fast_sin's reduction: fmodf(x, 2 pi), with the sign of x also on a zero.
[[gnu::always_inline]] inline Vec fmod_two_pi(Vec x) {
    const Half lo = __builtin_shufflevector(x, x, 0, 1, 2, 3);
    const Half hi = __builtin_shufflevector(x, x, 4, 5, 6, 7);
    const Half rlo = __builtin_convertvector(fmod_two_pi_exact(__builtin_convertvector(lo, Wide)), Half);
    const Half rhi = __builtin_convertvector(fmod_two_pi_exact(__builtin_convertvector(hi, Wide)), Half);
    const Vec r = __builtin_shufflevector(rlo, rhi, 0, 1, 2, 3, 4, 5, 6, 7);
    constexpr int32_t kSign = INT32_MIN;
    Vec y = reinterpret_cast<Vec>((reinterpret_cast<Mask>(r) & ~kSign) | (reinterpret_cast<Mask>(x) & kSign));
    const Vec ax = reinterpret_cast<Vec>(reinterpret_cast<Mask>(x) & ~kSign);
    const Mask exact = ax < 16777216.0f;   // false for infinities and NaN too
    if (!any(~exact)) return y;
    for (int k = 0; k < zpm::kLanes; ++k)
        if (!exact[k]) y[k] = std::fmod(x[k], zpm::kTwoPi);
    return y;
}

template <Combine C>
void fm_blocks(zpm::Oscillator& o, float* buffer, int n) {
    const uint32_t phase = o.phase, step = o.phase_step;
    const float g = o.gain;
    blocks<C>(buffer, n, [&](int i, Vec b) __attribute__((always_inline)) {
        const UVec ph = phase + (kIota + static_cast<uint32_t>(i)) * step;
        const Vec p = fraction(ph);
        const Vec r = fmod_two_pi(zpm::kTwoPi * (2.0f * b + 1.0f + p));
        // fast_sin's folding into [-pi/2, pi/2] from above.
        Vec y = select(r <= zpm::kOscThreeHalfPi, zpm::kOscPi - r, r - zpm::kTwoPi);
        y = select(r <= zpm::kOscHalfPi, r, y);
        return g * zpm::sine_poly(y);
    });
    o.phase = phase + static_cast<uint32_t>(n) * step;
}

template <Combine C>
void osc_combined(zpm::Oscillator& o, float* buffer, int n) {
    switch (o.mode & 7) {
    case zpm::kOscSawTri: saw_tri_blocks<C>(o, buffer, n); return;
    case zpm::kOscPulse: pulse_blocks<C>(o, buffer, n); return;
    case zpm::kOscSin: sine_blocks<C>(o, buffer, n); return;
    case zpm::kOscFm: fm_blocks<C>(o, buffer, n); return;
    default: return;
    }
}

void osc(zpm::Oscillator& o, float* buffer, int n) {
    if (o.ring & 1) osc_combined<Combine::Ring>(o, buffer, n);
    else if ((o.mode & 7) >= zpm::kOscFm) osc_combined<Combine::Replace>(o, buffer, n);
    else osc_combined<Combine::Add>(o, buffer, n);
}

void noise(zpm::NoiseLanes& o, float* out, int n) {
    const Vec F = load(o.freq), q = load(o.damp), g = load(o.gain);
    UVec seed;
    __builtin_memcpy(&seed, o.seed, sizeof seed);
    Vec low = load(o.low), band = load(o.band);
    for (int i = 0; i < n; ++i) {
        seed = seed * 196314165u + 907633515u;   // noise_step
        const Vec r = 2.0f * fraction(seed) - 1.0f;
        low = low + band * F;
        const Vec high = r - band * q - low;
        band = band + high * F;
        store(out + i * zpm::kLanes, g * (q * (high + low) + band));
    }
    __builtin_memcpy(o.seed, &seed, sizeof seed);
    store(o.low, low);
    store(o.band, band);
}

}  // namespace
