// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The lane kernels' bodies, compiled once per instruction set by the file that
// includes this one (inside its own namespace). Only the operations of the
// scalar units, in their order: add, subtract, multiply, and lane selects.
#pragma once

#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE__) && !defined(__EMSCRIPTEN__)
#include <xmmintrin.h>
#endif

#include "synth/lanes/lane_kernels.h"
#include "synth/numerics.h"
#include "synth/units/oscillator_shapes.h"
#include "synth/units/peak_meter.h"

namespace {

typedef float Vec __attribute__((vector_size(4 * zpm::kLanes)));
typedef int32_t Mask __attribute__((vector_size(4 * zpm::kLanes)));
typedef uint32_t UVec __attribute__((vector_size(4 * zpm::kLanes)));
typedef float Half __attribute__((vector_size(2 * zpm::kLanes)));
typedef double Wide __attribute__((vector_size(4 * zpm::kLanes)));   // half the lanes
typedef int64_t WideMask __attribute__((vector_size(4 * zpm::kLanes)));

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

// Eight frames of four interleaved stereo buffers become eight vectors, one
// per frame, of the buffers' left and right samples side by side; and back.
// Each pair of samples moves as one 64-bit element: two 4 x 4 transposes.
[[gnu::always_inline]] inline void transpose_pairs(Vec r[8]) {
    typedef int64_t Pairs __attribute__((vector_size(4 * zpm::kLanes)));
    for (int half = 0; half < 2; ++half) {
        Vec* const q = r + 4 * half;
        const Pairs a = reinterpret_cast<Pairs>(q[0]), b = reinterpret_cast<Pairs>(q[1]);
        const Pairs c = reinterpret_cast<Pairs>(q[2]), d = reinterpret_cast<Pairs>(q[3]);
        const Pairs t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
        const Pairs t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
        const Pairs t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6);
        const Pairs t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
        q[0] = reinterpret_cast<Vec>(__builtin_shufflevector(t0, t2, 0, 1, 4, 5));
        q[1] = reinterpret_cast<Vec>(__builtin_shufflevector(t1, t3, 0, 1, 4, 5));
        q[2] = reinterpret_cast<Vec>(__builtin_shufflevector(t0, t2, 2, 3, 6, 7));
        q[3] = reinterpret_cast<Vec>(__builtin_shufflevector(t1, t3, 2, 3, 6, 7));
    }
}

// Feeds frame i of every stereo buffer (its left and right sample in lanes
// 2k and 2k + 1 of group g's vector) through step(g, x), frame after frame,
// the groups taking turns: eight frames at a time through the pair
// transposes, the last few one by one. The results go back into the buffers
// unless they are const.
template <int G, typename Sample, typename Step>
[[gnu::always_inline]] inline void run_pairs(Sample* const* buffers, int n, Step step) {
    constexpr int L = zpm::kLanes;
    constexpr int C = zpm::kDcChannels;
    static_assert(C == 4, "four stereo pairs fill the lanes");
    constexpr bool kWrite = !std::is_const_v<Sample>;
    int i = 0;
    for (; i + L <= n; i += L) {
        // r[g][4h + k]: frames i + 4h .. i + 4h + 3 of group g's buffer k.
        Vec r[G][L];
        for (int g = 0; g < G; ++g) {
            Sample* const* b = buffers + C * g;
            for (int h = 0; h < 2; ++h)
                for (int k = 0; k < C; ++k) r[g][4 * h + k] = load(b[k] + 2 * i + L * h);
            transpose_pairs(r[g]);
        }
        for (int j = 0; j < L; ++j)
            for (int g = 0; g < G; ++g) r[g][j] = step(g, r[g][j]);
        if constexpr (kWrite) {
            for (int g = 0; g < G; ++g) {
                Sample* const* b = buffers + C * g;
                transpose_pairs(r[g]);
                for (int h = 0; h < 2; ++h)
                    for (int k = 0; k < C; ++k) store(b[k] + 2 * i + L * h, r[g][4 * h + k]);
            }
        }
    }
    for (; i < n; ++i) {
        for (int g = 0; g < G; ++g) {
            Sample* const* b = buffers + C * g;
            Vec x;
            for (int k = 0; k < C; ++k) {
                x[2 * k] = b[k][2 * i];
                x[2 * k + 1] = b[k][2 * i + 1];
            }
            const Vec y = step(g, x);
            if constexpr (kWrite) {
                for (int k = 0; k < C; ++k) {
                    b[k][2 * i] = y[2 * k];
                    b[k][2 * i + 1] = y[2 * k + 1];
                }
            }
        }
    }
}

// Whether any lane of m is set.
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

// Calls body with std::integral_constant<int, groups>, for 1 .. Most
// groups, so that each count gets its own kernel.
template <int Most, typename Body>
[[gnu::always_inline]] inline void with_groups(int groups, Body body) {
    static_assert(Most >= 4 && Most <= 6, "one case per number of groups");
    switch (groups) {
    case 6: if constexpr (Most >= 6) { body(std::integral_constant<int, 6>{}); return; } [[fallthrough]];
    case 5: if constexpr (Most >= 5) { body(std::integral_constant<int, 5>{}); return; } [[fallthrough]];
    case 4: body(std::integral_constant<int, 4>{}); return;
    case 3: body(std::integral_constant<int, 3>{}); return;
    case 2: body(std::integral_constant<int, 2>{}); return;
    default: body(std::integral_constant<int, 1>{}); return;
    }
}

// Feeds sample i of every row through step and writes the results back to
// the output rows: eight samples at a time through the transposes, the last
// few one by one. G groups of kLanes rows run together, so that G independent
// recursions keep the processor busy; step(x) turns x[g], sample i of group
// g's lanes, into its result (one call per sample, in order). An output row
// may be its input row.
template <int G, typename Step>
[[gnu::always_inline]] inline void run_rows(const float* const* in, float* const* out, int n, Step step) {
    constexpr int L = zpm::kLanes;
    int i = 0;
    for (; i + L <= n; i += L) {
        Vec r[G][L];
        for (int g = 0; g < G; ++g) {
            for (int k = 0; k < L; ++k) r[g][k] = load(in[g * L + k] + i);
            transpose(r[g]);
        }
        for (int j = 0; j < L; ++j) {
            Vec x[G];
            for (int g = 0; g < G; ++g) x[g] = r[g][j];
            step(x);
            for (int g = 0; g < G; ++g) r[g][j] = x[g];
        }
        for (int g = 0; g < G; ++g) {
            transpose(r[g]);
            for (int k = 0; k < L; ++k) store(out[g * L + k] + i, r[g][k]);
        }
    }
    for (; i < n; ++i) {
        Vec x[G];
        for (int g = 0; g < G; ++g) {
            float samples[L];
            for (int k = 0; k < L; ++k) samples[k] = in[g * L + k][i];
            x[g] = load(samples);
        }
        step(x);
        for (int g = 0; g < G; ++g)
            for (int k = 0; k < L; ++k) out[g * L + k][i] = x[g][k];
    }
}

template <int G>
void svf_groups(zpm::SvfLanes* f, const float* const* in, float* const* out, int n) {
    Vec F[G], q[G], low[G], band[G];
    Mask is_low[G], is_band[G], is_high[G], is_notch[G];
    // The output every lane of a group picks, or 0 when they differ: most
    // groups pick one, and then only that output is formed.
    int32_t same[G];
    for (int g = 0; g < G; ++g) {
        F[g] = load(f[g].freq);
        q[g] = load(f[g].damp);
        low[g] = load(f[g].low);
        band[g] = load(f[g].band);
        const Mask pick = load_mask(f[g].pick);
        is_low[g] = pick == static_cast<int32_t>(zpm::kVcfLow);
        is_band[g] = pick == static_cast<int32_t>(zpm::kVcfBand);
        is_high[g] = pick == static_cast<int32_t>(zpm::kVcfHigh);
        is_notch[g] = pick == static_cast<int32_t>(zpm::kVcfNotch);
        same[g] = any(pick != pick[0]) ? 0 : pick[0];
    }
    run_rows<G>(in, out, n, [&](Vec* v) __attribute__((always_inline)) {
        for (int g = 0; g < G; ++g) {
            const Vec high = zpm::svf_step(v[g], F[g], q[g], low[g], band[g]);
            if (same[g] == zpm::kVcfLow) {
                v[g] = low[g];
            } else if (same[g] == zpm::kVcfBand) {
                v[g] = band[g];
            } else if (same[g] == zpm::kVcfHigh) {
                v[g] = high;
            } else {
                const Vec all = high + band[g] + low[g];
                Vec y = select(is_notch[g], high + low[g], all);
                y = select(is_high[g], high, y);
                y = select(is_band[g], band[g], y);
                v[g] = select(is_low[g], low[g], y);
            }
        }
    });
    for (int g = 0; g < G; ++g) {
        store(f[g].low, low[g]);
        store(f[g].band, band[g]);
    }
}

void svf(zpm::SvfLanes* f, int groups, const float* const* in, float* const* out, int n) {
    with_groups<zpm::kSvfMaxGroups>(groups, [&](auto g) { svf_groups<g.value>(f, in, out, n); });
}

template <int G>
void ladder_groups(zpm::LadderLanes* f, const float* const* in, float* const* out, int n) {
    const Vec bound = splat(zpm::kLadderStateBound);
    Vec P[G], p[G], r[G], last[G], s1[G], s2[G], s3[G], s4[G];
    Mask high[G];
    for (int g = 0; g < G; ++g) {
        P[g] = load(f[g].pole_feedback);
        p[g] = load(f[g].pole_gain);
        r[g] = load(f[g].feedback);
        high[g] = load_mask(f[g].high) != 0;
        last[g] = load(f[g].last_input);
        s1[g] = load(f[g].stage1);
        s2[g] = load(f[g].stage2);
        s3[g] = load(f[g].stage3);
        s4[g] = load(f[g].stage4);
    }
    run_rows<G>(in, out, n, [&](Vec* v) __attribute__((always_inline)) {
        for (int g = 0; g < G; ++g) {
            const Vec s = v[g];
            for (int pass = 0; pass < 2; ++pass) {
                Vec n1, n2, n3, n4;
                zpm::ladder_pass(s, P[g], p[g], r[g], last[g], s1[g], s2[g], s3[g], s4[g], n1, n2, n3, n4);
                // As the scalar unit: a lane past the bound (or NaN) restarts
                // from rest; a lane within it keeps its values bit for bit.
                const Mask held = magnitude(n4) <= bound;
                s1[g] = select(held, n1, Vec{});
                s2[g] = select(held, n2, Vec{});
                s3[g] = select(held, n3, Vec{});
                s4[g] = select(held, n4, Vec{});
                last[g] = s;
            }
            v[g] = select(high[g], s - s4[g], s4[g]);
        }
    });
    for (int g = 0; g < G; ++g) {
        store(f[g].last_input, last[g]);
        store(f[g].stage1, s1[g]);
        store(f[g].stage2, s2[g]);
        store(f[g].stage3, s3[g]);
        store(f[g].stage4, s4[g]);
    }
}

void ladder(zpm::LadderLanes* f, int groups, const float* const* in, float* const* out, int n) {
    with_groups<zpm::kMaxGroups>(groups, [&](auto g) { ladder_groups<g.value>(f, in, out, n); });
}

template <int G>
void voice_out_groups(zpm::VoiceOutLanes* v, const float* const* in, float* const* out, int n) {
    constexpr int L = zpm::kLanes;
    Vec R[G], step[G], gl[G], gr[G], li[G], lo[G], amp[G];
    for (int g = 0; g < G; ++g) {
        R[g] = splat(v[g].coefficient);
        step[g] = load(v[g].amp_step);
        gl[g] = load(v[g].left_gain);
        gr[g] = load(v[g].right_gain);
        li[g] = load(v[g].last_input);
        lo[g] = load(v[g].last_output);
        amp[g] = load(v[g].amp);
    }
    // One sample of every lane of group g: the DC blocker, the amplitude
    // ramp, the gains.
    auto sample = [&](int g, Vec x, Vec& left, Vec& right) __attribute__((always_inline)) {
        zpm::voice_out_step(x, R[g], li[g], lo[g], amp[g], step[g], gl[g], gr[g], left, right);
    };
    int i = 0;
    for (; i + L <= n; i += L) {
        Vec r[G][L], left[G][L], right[G][L];
        for (int g = 0; g < G; ++g) {
            for (int k = 0; k < L; ++k) r[g][k] = load(in[g * L + k] + i);
            transpose(r[g]);
        }
        for (int j = 0; j < L; ++j)
            for (int g = 0; g < G; ++g) sample(g, r[g][j], left[g][j], right[g][j]);
        // Each frame's left and right samples side by side, first of lanes
        // 0-3, then of lanes 4-7; then each lane's eight frames together.
        for (int g = 0; g < G; ++g) {
            Vec pairs[2][L];
            for (int j = 0; j < L; ++j) {
                pairs[0][j] = __builtin_shufflevector(left[g][j], right[g][j], 0, 8, 1, 9, 2, 10, 3, 11);
                pairs[1][j] = __builtin_shufflevector(left[g][j], right[g][j], 4, 12, 5, 13, 6, 14, 7, 15);
            }
            for (int h = 0; h < 2; ++h) {
                transpose_pairs(pairs[h]);
                for (int k = 0; k < 4; ++k) {
                    float* o = out[g * L + 4 * h + k] + 2 * i;
                    store(o, pairs[h][k]);
                    store(o + L, pairs[h][4 + k]);
                }
            }
        }
    }
    for (; i < n; ++i) {
        for (int g = 0; g < G; ++g) {
            Vec x = {}, left, right;
            for (int k = 0; k < L; ++k) x[k] = in[g * L + k][i];
            sample(g, x, left, right);
            for (int k = 0; k < L; ++k) {
                out[g * L + k][2 * i] = left[k];
                out[g * L + k][2 * i + 1] = right[k];
            }
        }
    }
    for (int g = 0; g < G; ++g) {
        store(v[g].last_input, li[g]);
        store(v[g].last_output, lo[g]);
        store(v[g].amp, amp[g]);
    }
}

void voice_out(zpm::VoiceOutLanes* v, int groups, const float* const* in, float* const* out, int n) {
    with_groups<zpm::kMaxGroups>(groups, [&](auto g) { voice_out_groups<g.value>(v, in, out, n); });
}

// Each frame's recursion waits on the last: the groups' frames take turns,
// so that independent work fills the wait.
template <int G>
void dc_stereo_groups(zpm::DcStereoLanes* d, float* const* buffers, int n) {
    Vec R[G], li[G], lo[G];
    for (int g = 0; g < G; ++g) {
        R[g] = splat(d[g].coefficient);
        li[g] = load(d[g].last_input);
        lo[g] = load(d[g].last_output);
    }
    auto step = [&](int g, Vec x) __attribute__((always_inline)) { return zpm::dc_step(R[g], li[g], lo[g], x); };
    run_pairs<G>(buffers, n, step);
    for (int g = 0; g < G; ++g) {
        store(d[g].last_input, li[g]);
        store(d[g].last_output, lo[g]);
    }
}

void dc_stereo(zpm::DcStereoLanes* d, int groups, float* const* buffers, int n) {
    with_groups<zpm::kDcGroups>(groups, [&](auto g) { dc_stereo_groups<g.value>(d, buffers, n); });
}

// The bass boosts' biquads, grouped and turned around as the DC blockers.
template <int G>
void boost_groups(zpm::BoostLanes* b, float* const* buffers, int n) {
    Vec b0[G], b1[G], b2[G], a1[G], a2[G], x1[G], x2[G], y1[G], y2[G];
    for (int g = 0; g < G; ++g) {
        b0[g] = load(b[g].b0);
        b1[g] = load(b[g].b1);
        b2[g] = load(b[g].b2);
        a1[g] = load(b[g].a1);
        a2[g] = load(b[g].a2);
        x1[g] = load(b[g].x1);
        x2[g] = load(b[g].x2);
        y1[g] = load(b[g].y1);
        y2[g] = load(b[g].y2);
    }
    auto step = [&](int g, Vec in) __attribute__((always_inline)) {
        return zpm::boost_step(in, b0[g], b1[g], b2[g], a1[g], a2[g], x1[g], x2[g], y1[g], y2[g]);
    };
    run_pairs<G>(buffers, n, step);
    for (int g = 0; g < G; ++g) {
        store(b[g].x1, x1[g]);
        store(b[g].x2, x2[g]);
        store(b[g].y1, y1[g]);
        store(b[g].y2, y2[g]);
    }
}

void boost(zpm::BoostLanes* b, int groups, float* const* buffers, int n) {
    with_groups<zpm::kDcGroups>(groups, [&](auto g) { boost_groups<g.value>(b, buffers, n); });
}

// The meters' decaying peaks, reading the frames as the DC blockers do.
template <int G>
void peak_meter_groups(zpm::PeakMeterLanes* m, const float* const* buffers, int n) {
    Vec level[G];
    for (int g = 0; g < G; ++g) level[g] = load(m[g].level);
    auto step = [&](int g, Vec x) __attribute__((always_inline)) {
        level[g] = zpm::peak_meter_step(magnitude(x), level[g]);
        return x;
    };
    run_pairs<G>(buffers, n, step);
    for (int g = 0; g < G; ++g) store(m[g].level, level[g]);
}

void peak_meter(zpm::PeakMeterLanes* m, int groups, const float* const* buffers, int n) {
    with_groups<zpm::kDcGroups>(groups, [&](auto g) { peak_meter_groups<g.value>(m, buffers, n); });
}

// Two vectors of every row at a time, each summed in the rows' order.
void sum_rows(const float* const* rows, int count, float* out, int len) {
    constexpr int L = zpm::kLanes;
    int i = 0;
    for (; i + 2 * L <= len; i += 2 * L) {
        Vec a = {}, b = {};
        for (int k = 0; k < count; ++k) {
            a = a + load(rows[k] + i);
            b = b + load(rows[k] + i + L);
        }
        store(out + i, a);
        store(out + i + L, b);
    }
    for (; i < len; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < count; ++k) sum += rows[k][i];
        out[i] = sum;
    }
}

// --- oscillators, kLanes samples of one oscillator at a time ---------------

constexpr UVec kIota = {0, 1, 2, 3, 4, 5, 6, 7};
static_assert(zpm::kLanes == 8, "kIota lists the lanes");

// The top 23 bits of each phase as a fraction in [0, 1), as phase_fraction.
[[gnu::always_inline]] inline Vec fraction(UVec phase) { return zpm::phase_fraction_of<Vec>(phase); }

// Set where the row code names a crossing row.
[[gnu::always_inline]] inline Mask crossing(Mask code) {
    return ((Mask{} + static_cast<int32_t>(zpm::kCrossingRows)) >> code & 1) != 0;
}

enum class Combine { Add, Replace, Ring };

// Runs wave over the buffer in blocks of kLanes samples, in order; wave(b)
// returns the waveform of the next block given the buffer there. The last,
// partial block runs on a copy.
template <Combine C, typename Wave>
[[gnu::always_inline]] inline void blocks(float* buffer, int n, Wave wave) {
    auto one = [&](float* at) {
        const Vec b = load(at);
        const Vec w = wave(b);
        if constexpr (C == Combine::Ring) store(at, w * b);
        else if constexpr (C == Combine::Replace) store(at, w);
        else store(at, w + b);
    };
    int i = 0;
    for (; i + zpm::kLanes <= n; i += zpm::kLanes) one(buffer + i);
    if (i < n) {
        float tail[zpm::kLanes] = {};
        for (int k = 0; i + k < n; ++k) tail[k] = buffer[i + k];
        one(tail);
        for (int k = 0; i + k < n; ++k) buffer[i + k] = tail[k];
    }
}

// The row code of the Saw/Tri and Pulse rows for the phases of one block,
// as the scalar unit tracks it sample by sample, A W B as bits 2, 1, 0: A,
// the previous phase lay below the break point; W, the phase wrapped on the
// way here; B, it lies below the break point now.
[[gnu::always_inline]] inline Mask row_codes(UVec phase, uint32_t step, int32_t break_index) {
    const Mask a = reinterpret_cast<Mask>((phase - step) >> 9) < break_index;
    const Mask w = phase < step;
    const Mask b = reinterpret_cast<Mask>(phase >> 9) < break_index;
    return (a & 4) | (w & 2) | (b & 1);
}

// Steps from this one on may take a block of eight round the cycle more
// than once.
constexpr uint32_t kWideStep = 1u << 29;

// The phases of the blocks of one oscillator in turn: lane k of the block
// at sample i holds phase + (i + k) * step.
struct BlockPhases {
    BlockPhases(uint32_t phase, uint32_t step)
        : next(phase + kIota * step), first(phase), step(step), advance(step * zpm::kLanes) {}
    // Whether some lane of the next block may have a crossing row (a wrap,
    // or the break point passed). Most blocks have none, and their ends
    // tell: the phases rise through a block that does not wrap, so the break
    // point lies between the phase before the first lane and the last lane's
    // phase if any lane passes it.
    bool may_cross(int32_t break_index) const {
        const uint32_t before = first - step, last = first + (zpm::kLanes - 1) * step;
        if (step >= kWideStep || last < before) return true;
        return static_cast<int32_t>(before >> 9) < break_index && static_cast<int32_t>(last >> 9) >= break_index;
    }
    UVec take() {
        const UVec ph = next;
        next += advance;
        first += advance;
        return ph;
    }
    UVec next;
    uint32_t first, step, advance;
};

// The crossing rows of SawTriRows::row for the lanes whose code names one,
// each row written as it is there; the other lanes keep w.
[[gnu::noinline]] Vec saw_tri_crossings(const zpm::SawTriRows& rows, Mask code, Vec x, Vec w) {
    if (any((code == 2) | (code == 7))) {
        w = select(code == 2, rows.across_wrap_and_break(x), w);
        w = select(code == 7, rows.across_break_and_wrap(x), w);
    }
    if (any(code == 3)) w = select(code == 3, rows.across_wrap(x), w);
    if (any(code == 4)) w = select(code == 4, rows.across_break(x), w);
    return w;
}

template <Combine C>
void saw_tri_blocks(zpm::Oscillator& o, float* buffer, int n) {
    const uint32_t phase = o.phase, step = o.phase_step;
    const int32_t break_index = static_cast<int32_t>(o.break_point >> 9);
    const zpm::SawTriRows rows(o.gain, zpm::phase_fraction(step), zpm::phase_fraction(o.break_point));
    BlockPhases phases(phase, step);
    blocks<C>(buffer, n, [&](Vec) __attribute__((always_inline)) {
        const bool may_cross = phases.may_cross(break_index);
        const UVec ph = phases.take();
        const Mask below = reinterpret_cast<Mask>(ph >> 9) < break_index;
        const Vec x = fraction(ph) - rows.c;
        Vec w = rows.inside(x, below);
        if (may_cross) {
            const Mask code = row_codes(ph, step, break_index);
            if (any(crossing(code))) w = saw_tri_crossings(rows, code, x, w);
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
    BlockPhases phases(phase, step);
    blocks<C>(buffer, n, [&](Vec) __attribute__((always_inline)) {
        const bool may_cross = phases.may_cross(break_index);
        const UVec ph = phases.take();
        Vec w = select(reinterpret_cast<Mask>(ph >> 9) < break_index, high, low);
        if (may_cross) {
            const Mask code = row_codes(ph, step, break_index);
            const Mask cross = crossing(code);
            const Vec p = fraction(ph);
            for (int k = 0; k < zpm::kLanes; ++k)
                if (cross[k]) w[k] = rows.row(static_cast<uint32_t>(code[k]), p[k]);
        }
        return w;
    });
    o.phase = phase + static_cast<uint32_t>(n) * step;
}

template <Combine C>
void sine_blocks(zpm::Oscillator& o, float* buffer, int n) {
    const uint32_t phase = o.phase, step = o.phase_step;
    const float g = o.gain;
    BlockPhases phases(phase, step);
    blocks<C>(buffer, n, [&](Vec) __attribute__((always_inline)) {
        return g * zpm::sine_of_phase<Vec>(phases.take());
    });
    o.phase = phase + static_cast<uint32_t>(n) * step;
}

// Each lane of x through op in double, rounded back to float.
template <typename Op>
[[gnu::always_inline]] inline Vec in_double(Vec x, Op op) {
    const Half lo = __builtin_shufflevector(x, x, 0, 1, 2, 3);
    const Half hi = __builtin_shufflevector(x, x, 4, 5, 6, 7);
    const Half rlo = __builtin_convertvector(op(__builtin_convertvector(lo, Wide)), Half);
    const Half rhi = __builtin_convertvector(op(__builtin_convertvector(hi, Wide)), Half);
    return __builtin_shufflevector(rlo, rhi, 0, 1, 2, 3, 4, 5, 6, 7);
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

// 2 pi as the float that fmodf divides by, split into a high part of 16
// significant bits and the low 8 bits that remain.
constexpr float kTwoPiHigh = std::bit_cast<float>(std::bit_cast<uint32_t>(zpm::kTwoPi) & ~0xFFu);
constexpr float kTwoPiLow = zpm::kTwoPi - kTwoPiHigh;
// Below this magnitude the quotient of x by 2 pi has at most 8 bits.
constexpr float kSplitReduction = 1024.0f;

// fmodf(x, 2 pi) of a block, exactly, for lanes below kSplitReduction: q is
// the nearest integer to x / 2 pi (or one off, the product rounded), so
// x - q * 2 pi lies within about pi. q times either part of 2 pi is exact
// (at most 24 bits), x less the high part's multiple is exact (a multiple
// of x's last place and below 4), and so is the rest, the true x - q 2 pi
// (the same argument). A result on the wrong side of 0 is put right by one
// more period, which is exact too: fmodf's result is always a float.
[[gnu::always_inline]] inline Vec fmod_two_pi_split(Vec x) {
    constexpr float kRound = 12582912.0f;   // 1.5 * 2^23: adding it rounds to an integer
    const Vec q = (x * (1.0f / zpm::kTwoPi) + kRound) - kRound;
    const Vec t = x - q * kTwoPiHigh;
    Vec r = t - q * kTwoPiLow;
    r = select((x >= 0.0f) & (r < 0.0f), r + zpm::kTwoPi, r);
    r = select((x < 0.0f) & (r > 0.0f), r - zpm::kTwoPi, r);
    return r;
}

// fast_sin's reduction: fmodf(x, 2 pi), with the sign of x also on a zero.
[[gnu::always_inline]] inline Vec fmod_two_pi(Vec x) {
    constexpr int32_t kSign = INT32_MIN;
    if (!any(~(magnitude(x) < kSplitReduction))) {   // the usual case; false for NaN
        const Vec r = fmod_two_pi_split(x);
        return reinterpret_cast<Vec>((reinterpret_cast<Mask>(r) & ~kSign) | (reinterpret_cast<Mask>(x) & kSign));
    }
    const Vec r = in_double(x, [](Wide w) { return fmod_two_pi_exact(w); });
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
    BlockPhases phases(phase, step);
    blocks<C>(buffer, n, [&](Vec b) __attribute__((always_inline)) {
        const UVec ph = phases.take();
        const Vec p = fraction(ph);
        return g * zpm::sine_poly(zpm::sine_fold(fmod_two_pi(zpm::kTwoPi * (2.0f * b + 1.0f + p))));
    });
    o.phase = phase + static_cast<uint32_t>(n) * step;
}

// --- overdrive ------------------------------------------------------------

// fast_atan in every lane: both of its forms, each operation as the scalar
// form does it (in double where a coefficient takes part), and the lane's
// form picked.
[[gnu::always_inline]] inline Vec fast_atan_lanes(Vec v) {
    constexpr int32_t kSign = INT32_MIN;
    const Vec a = magnitude(v);
    const Vec a2 = a * a;
    const Vec a4 = a2 * a2;
    const auto wide = [](Vec x, auto op) __attribute__((always_inline)) { return in_double(x, op); };
    // Between 1 and 2: the reflection.
    const Vec r = zpm::atan_reflected(a, a2, a4, wide);
    const Vec inner = select(v < 0.0f, reinterpret_cast<Vec>(reinterpret_cast<Mask>(r) ^ kSign), r);
    // Everywhere else the rational form, a signed 0 once its quartic overflows.
    Vec outer_num, outer_den;
    zpm::atan_rational(v, a2, a4, wide, outer_num, outer_den);
    const Vec zero = reinterpret_cast<Vec>(reinterpret_cast<Mask>(v) & kSign);
    const Vec outer = select(outer_den > std::numeric_limits<float>::max(), zero, outer_num / outer_den);
    return select((a >= 1.0f) & (a < 2.0f), inner, outer);
}

void overdrive(const zpm::Distortion& d, const float* in, float* out, int len) {
    const Vec gain = splat(d.gain), offset = splat(d.offset), scale = splat(d.scale);
    int i = 0;
    for (; i + zpm::kLanes <= len; i += zpm::kLanes)
        store(out + i, fast_atan_lanes(load(in + i) * gain + offset) * scale);
    for (; i < len; ++i) out[i] = zpm::fast_atan(in[i] * d.gain + d.offset) * d.scale;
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

template <int G>
void noise_groups(zpm::NoiseLanes* o, float* const* out, int n) {
    Vec F[G], q[G], gain[G], low[G], band[G];
    UVec seed[G];
    for (int g = 0; g < G; ++g) {
        F[g] = load(o[g].freq);
        q[g] = load(o[g].damp);
        gain[g] = load(o[g].gain);
        low[g] = load(o[g].low);
        band[g] = load(o[g].band);
        __builtin_memcpy(&seed[g], o[g].seed, sizeof seed[g]);
    }
    // The rows are written in place; what they held does not count.
    run_rows<G>(out, out, n, [&](Vec* v) __attribute__((always_inline)) {
        for (int g = 0; g < G; ++g) {
            seed[g] = zpm::noise_step(seed[g]);
            v[g] = zpm::noise_filter_step(zpm::noise_white<Vec>(seed[g]), F[g], q[g], gain[g], low[g], band[g]);
        }
    });
    for (int g = 0; g < G; ++g) {
        __builtin_memcpy(o[g].seed, &seed[g], sizeof seed[g]);
        store(o[g].low, low[g]);
        store(o[g].band, band[g]);
    }
}

void noise(zpm::NoiseLanes* o, int groups, float* const* out, int n) {
    with_groups<zpm::kMaxGroups>(groups, [&](auto g) { noise_groups<g.value>(o, out, n); });
}

}  // namespace
