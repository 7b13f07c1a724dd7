// The lane kernels' bodies, compiled once per instruction set by the file that
// includes this one (inside its own namespace). Only the operations of the
// scalar units, in their order: add, subtract, multiply, and lane selects.
#pragma once

#include <cmath>
#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE__) && !defined(__EMSCRIPTEN__)
#include <xmmintrin.h>
#endif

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
constexpr float kLadderStateBound = 1024.0f;   // past it a ladder has run away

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
[[gnu::always_inline]] inline Vec magnitude(Vec v) {
    return reinterpret_cast<Vec>(reinterpret_cast<Mask>(v) & 0x7FFFFFFF);
}
// a where the mask is set, else b.
[[gnu::always_inline]] inline Vec select(Mask m, Vec a, Vec b) {
    return reinterpret_cast<Vec>((reinterpret_cast<Mask>(a) & m) | (reinterpret_cast<Mask>(b) & ~m));
}

// Eight rows of eight samples become eight vectors of one sample of each
// row, and back: the transpose is its own inverse.
[[gnu::always_inline]] inline void transpose(Vec r[8]) {
    static_assert(zpm::kLanes == 8, "an 8 x 8 transpose");
    const Vec t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec t4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec t5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec t6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec t7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const Vec u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const Vec u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const Vec u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    r[0] = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
    r[1] = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
    r[2] = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
    r[3] = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
    r[4] = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
    r[5] = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
    r[6] = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
    r[7] = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Feeds sample i of every row through step (one call per sample, in order)
// and writes the results back to the output rows: eight samples at a time
// through the transposes, the last few one by one. An output row may be its
// input row.
template <typename Step>
[[gnu::always_inline]] inline void run_rows(const float* const* in, float* const* out, int n, Step step) {
    int i = 0;
    for (; i + zpm::kLanes <= n; i += zpm::kLanes) {
        Vec r[zpm::kLanes];
        for (int k = 0; k < zpm::kLanes; ++k) r[k] = load(in[k] + i);
        transpose(r);
        for (int j = 0; j < zpm::kLanes; ++j) r[j] = step(r[j]);
        transpose(r);
        for (int k = 0; k < zpm::kLanes; ++k) store(out[k] + i, r[k]);
    }
    for (; i < n; ++i) {
        Vec x;
        for (int k = 0; k < zpm::kLanes; ++k) x[k] = in[k][i];
        const Vec y = step(x);
        for (int k = 0; k < zpm::kLanes; ++k) out[k][i] = y[k];
    }
}

void svf(zpm::SvfLanes& f, const float* const* in, float* const* out, int n) {
    const Vec F = load(f.freq), q = load(f.damp), eps = splat(kGuard);
    const Mask pick = load_mask(f.pick);
    const Mask is_low = pick == 1, is_band = pick == 2, is_high = pick == 3, is_notch = pick == 4;
    Vec low = load(f.low), band = load(f.band);
    run_rows(in, out, n, [&](Vec in_x) __attribute__((always_inline)) {
        const Vec x = in_x + eps;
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
        return select(is_low, low, y);
    });
    store(f.low, low);
    store(f.band, band);
}

void ladder(zpm::LadderLanes& f, const float* const* in, float* const* out, int n) {
    const Vec P = load(f.pole_feedback), p = load(f.pole_gain), r = load(f.feedback);
    const Vec eps = splat(kGuard), sixth = splat(kSixth), bound = splat(kLadderStateBound);
    const Mask high = load_mask(f.high) != 0;
    Vec last = load(f.last_input);
    Vec s1 = load(f.stage1), s2 = load(f.stage2), s3 = load(f.stage3), s4 = load(f.stage4);
    run_rows(in, out, n, [&](Vec s) __attribute__((always_inline)) {
        for (int pass = 0; pass < 2; ++pass) {
            const Vec x = s + eps - r * s4;
            const Vec n1 = P * s1 + p * (x + last);
            const Vec n2 = P * s2 + p * (n1 + s1);
            const Vec n3 = P * s3 + p * (n2 + s2);
            Vec n4 = P * s4 + p * (n3 + s3);
            n4 = n4 - n4 * n4 * n4 * sixth - eps;
            // As the scalar unit: a lane past the bound (or NaN) restarts
            // from rest; a lane within it keeps its values bit for bit.
            const Mask held = magnitude(n4) <= bound;
            s1 = select(held, n1, Vec{});
            s2 = select(held, n2, Vec{});
            s3 = select(held, n3, Vec{});
            s4 = select(held, n4, Vec{});
            last = s;
        }
        return select(high, s - s4, s4);
    });
    store(f.last_input, last);
    store(f.stage1, s1);
    store(f.stage2, s2);
    store(f.stage3, s3);
    store(f.stage4, s4);
}

void voice_out(zpm::VoiceOutLanes& v, const float* const* in, float* const* out, int n) {
    const Vec R = splat(v.coefficient), eps = splat(kGuard);
    const Vec step = load(v.amp_step), gl = load(v.left_gain), gr = load(v.right_gain);
    Vec li = load(v.last_input), lo = load(v.last_output), amp = load(v.amp);
    // One sample of every lane: the DC blocker, the amplitude ramp, the gains.
    auto sample = [&](Vec x, Vec& left, Vec& right) __attribute__((always_inline)) {
        const Vec y = (R * lo - li + x) + eps - eps;
        li = x;
        lo = y;
        const Vec s = y * amp;
        amp = amp + step;
        left = s * gl + eps;
        right = s * gr + eps;
    };
    int i = 0;
    for (; i + zpm::kLanes <= n; i += zpm::kLanes) {
        Vec r[zpm::kLanes], left[zpm::kLanes], right[zpm::kLanes];
        for (int k = 0; k < zpm::kLanes; ++k) r[k] = load(in[k] + i);
        transpose(r);
        for (int j = 0; j < zpm::kLanes; ++j) sample(r[j], left[j], right[j]);
        transpose(left);
        transpose(right);
        for (int k = 0; k < zpm::kLanes; ++k) {
            store(out[k] + 2 * i, __builtin_shufflevector(left[k], right[k], 0, 8, 1, 9, 2, 10, 3, 11));
            store(out[k] + 2 * i + zpm::kLanes, __builtin_shufflevector(left[k], right[k], 4, 12, 5, 13, 6, 14, 7, 15));
        }
    }
    for (; i < n; ++i) {
        Vec x, left, right;
        for (int k = 0; k < zpm::kLanes; ++k) x[k] = in[k][i];
        sample(x, left, right);
        for (int k = 0; k < zpm::kLanes; ++k) {
            out[k][2 * i] = left[k];
            out[k][2 * i + 1] = right[k];
        }
    }
    store(v.last_input, li);
    store(v.last_output, lo);
    store(v.amp, amp);
}

void dc_stereo(zpm::DcStereoLanes& d, float* const* buffers, int n) {
    static_assert(zpm::kDcChannels == 4, "four stereo pairs fill the lanes");
    float* const b0 = buffers[0];
    float* const b1 = buffers[1];
    float* const b2 = buffers[2];
    float* const b3 = buffers[3];
    const Vec R = splat(d.coefficient), eps = splat(kGuard);
    Vec li = load(d.last_input), lo = load(d.last_output);
    for (int i = 0; i < n; ++i) {
        const Vec x = {b0[2 * i], b0[2 * i + 1], b1[2 * i], b1[2 * i + 1],
                       b2[2 * i], b2[2 * i + 1], b3[2 * i], b3[2 * i + 1]};
        const Vec y = (R * lo - li + x) + eps - eps;
        li = x;
        lo = y;
        b0[2 * i] = y[0];
        b0[2 * i + 1] = y[1];
        b1[2 * i] = y[2];
        b1[2 * i + 1] = y[3];
        b2[2 * i] = y[4];
        b2[2 * i + 1] = y[5];
        b3[2 * i] = y[6];
        b3[2 * i + 1] = y[7];
    }
    store(d.last_input, li);
    store(d.last_output, lo);
}

// --- oscillators, kLanes samples of one oscillator at a time ---------------

constexpr UVec kIota = {0, 1, 2, 3, 4, 5, 6, 7};
static_assert(zpm::kLanes == 8, "kIota lists the lanes");

[[gnu::always_inline]] inline bool any(Mask m) {
#if defined(__AVX__)
    return _mm256_movemask_ps(reinterpret_cast<__m256>(m)) != 0;
#elif defined(__SSE__) && !defined(__EMSCRIPTEN__)
    typedef int32_t HalfMask __attribute__((vector_size(16)));
    const HalfMask both = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return _mm_movemask_ps(reinterpret_cast<__m128>(both)) != 0;
#else
    uint64_t words[zpm::kLanes / 2];
    __builtin_memcpy(words, &m, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) != 0;
#endif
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

void noise(zpm::NoiseLanes& o, float* const* out, int n) {
    const Vec F = load(o.freq), q = load(o.damp), g = load(o.gain);
    UVec seed;
    __builtin_memcpy(&seed, o.seed, sizeof seed);
    Vec low = load(o.low), band = load(o.band);
    // The rows are written in place; what they held does not count.
    run_rows(out, out, n, [&](Vec) __attribute__((always_inline)) {
        seed = seed * 196314165u + 907633515u;   // noise_step
        const Vec r = 2.0f * fraction(seed) - 1.0f;
        low = low + band * F;
        const Vec high = r - band * q - low;
        band = band + high * F;
        return g * (q * (high + low) + band);
    });
    __builtin_memcpy(o.seed, &seed, sizeof seed);
    store(o.low, low);
    store(o.band, band);
}

}  // namespace
