// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The effect kernels' bodies (chorus, stereo delay, reverb), compiled with
// the voice kernels by the file that includes lane_kernels_impl.h first.
// Each runs the scalar unit's operations in its order, eight samples (or
// eight lines) in the lanes, and falls back to the unit's own step wherever a
// block could not give the same bits.
#pragma once

#include <cfenv>
#include <cstring>

#include "synth/global_fx.h"
#include "synth/lanes/lane_kernels_impl.h"
#include "synth/units/mod_delay.h"

namespace {

// --- chorus and stereo delay, eight frames at a time ---------------------------

// A block reads slots at least this many behind its first write, so it never
// reads a slot it writes itself.
constexpr int32_t kMinBlockDelay = zpm::kLanes + 1;
// Depths below this keep the triangle-times-depth product in 32-bit pieces.
constexpr int32_t kMaxBlockDepth = 1 << 15;

// line[index] of every lane.
[[gnu::always_inline]] inline Vec gather(const float* line, Mask index) {
#if defined(__AVX2__)
    return reinterpret_cast<Vec>(_mm256_i32gather_ps(line, reinterpret_cast<__m256i>(index), 4));
#else
    Vec v;
    for (int k = 0; k < zpm::kLanes; ++k) v[k] = line[index[k]];
    return v;
#endif
}

// The per-type pieces of ModDelayRun::sides for the eight frames of a block
// (see ModDelayTaps).
struct BlockTaps {
    static Mask slots(int32_t w) { return w + reinterpret_cast<Mask>(kIota); }
    // The 64-bit product of triangle and depth is built from two 16-bit
    // halves of the triangle, exact for depths below kMaxBlockDepth.
    static void scale(UVec ph, uint32_t depth, Mask& whole, Vec& f) {
        UVec t = ph << 1;
        t = reinterpret_cast<UVec>(select(reinterpret_cast<Mask>(ph) < 0, reinterpret_cast<Vec>(~t),
                                          reinterpret_cast<Vec>(t)));
        const UVec high = (t >> 16) * depth, low = (t & 0xFFFFu) * depth;
        whole = reinterpret_cast<Mask>((high + (low >> 16)) >> 16);   // the product's top 32 bits
        f = fraction((high << 16) + low);                               // and its bottom 32
    }
    static void read(const float* line, int32_t mask, Mask a, Vec& y0, Vec& y1) {
        // A slow modulation mostly keeps the whole delay through a block: then
        // the slots are consecutive and two plain loads read them.
        if (a[0] < mask - zpm::kLanes && !any(a != a[0] + reinterpret_cast<Mask>(kIota))) {
            y0 = load(line + a[0]);
            y1 = load(line + a[0] + 1);
        } else {
            y0 = gather(line, a);
            y1 = gather(line, (a + 1) & mask);
        }
    }
    static void write(float* line, int32_t w, Vec x) { store(line + w, x); }
};

// Both sides over n frames as ModDelayRun::frame steps them. Insert: in place
// on the interleaved stereo buffer `out`. Send: the mono input feeds both
// sides, added into `out`, with no dry part.
template <bool Send>
void mod_delay_frames(zpm::ModDelay& d, const float* in, float* out, int n) {
    if (d.wet == 0.0f) return;
    constexpr int L = zpm::kLanes;
    zpm::ModDelayRun r(d);
    const float dry = Send ? 0.0f : d.dry;
    const int32_t length = r.mask + 1;
    const bool blocks = r.depth >= 0 && r.depth < kMaxBlockDepth && r.base_left >= kMinBlockDelay &&
                        r.base_right >= kMinBlockDelay && r.base_left + r.depth <= length &&
                        r.base_right + r.depth <= length;
    const Vec vdry = splat(dry), wet = splat(r.wet), feedback = splat(r.feedback);
    int k = 0;
    while (k < n) {
        if (!blocks || k + L > n || r.w + L > length) {
            float outl, outr;
            if constexpr (Send) {
                r.frame(in[k], in[k], dry, outl, outr);
                out[2 * k] += outl;
                out[2 * k + 1] += outr;
            } else {
                r.frame(in[2 * k], in[2 * k + 1], dry, outl, outr);
                out[2 * k] = outl;
                out[2 * k + 1] = outr;
            }
            ++k;
            continue;
        }
        Vec xl, xr;
        if constexpr (Send) {
            xl = xr = load(in + k);
        } else {
            const Vec a = load(in + 2 * k), b = load(in + 2 * k + L);
            xl = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
            xr = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        }
        const UVec ph = r.phase + kIota * r.step;
        Vec outl, outr;
        r.sides<BlockTaps>(xl, xr, vdry, wet, feedback, r.w, ph, outl, outr);
        Vec first = __builtin_shufflevector(outl, outr, 0, 8, 1, 9, 2, 10, 3, 11);
        Vec second = __builtin_shufflevector(outl, outr, 4, 12, 5, 13, 6, 14, 7, 15);
        if constexpr (Send) {
            first = load(out + 2 * k) + first;
            second = load(out + 2 * k + L) + second;
        }
        store(out + 2 * k, first);
        store(out + 2 * k + L, second);
        r.phase += static_cast<uint32_t>(L) * r.step;
        r.w = (r.w + L) & r.mask;
        k += L;
    }
    r.finish(d);
}

void chorus(zpm::ModDelay& d, float* buffer, int n) { mod_delay_frames<false>(d, buffer, buffer, n); }

void stereo_delay(zpm::ModDelay& d, const float* input, float* output, int n) {
    mod_delay_frames<true>(d, input, output, n);
}

// --- reverb: the eight combs in the lanes -----------------------------------------

constexpr int kReverbChunk = 256;   // samples per pass through the stages
static_assert(2 * zpm::kReverbCombsPerSide == zpm::kLanes, "both sides' combs fill the lanes");

// count samples of a ring line from pos on, wrapping at its end, into row;
// and back. The comb lines are longer than a chunk.
void ring_read(const float* line, int length, int pos, float* row, int count) {
    const int first = count < length - pos ? count : length - pos;
    std::memcpy(row, line + pos, sizeof(float) * first);
    std::memcpy(row + first, line, sizeof(float) * (count - first));
}
void ring_write(float* line, int length, int pos, const float* row, int count) {
    const int first = count < length - pos ? count : length - pos;
    std::memcpy(line + pos, row, sizeof(float) * first);
    std::memcpy(line, row + first, sizeof(float) * (count - first));
}

// One all-pass in place on count samples. Up to the line's end, eight
// samples at a time: every all-pass line is longer than a block, so no block
// reads a slot it writes, and a slot met twice in a chunk is met in two
// blocks, in order.
void allpass_frames(float* line, int length, int32_t& pos, float b, float* a, int count) {
    constexpr int L = zpm::kLanes;
    const Vec vb = splat(b);
    int p = pos;
    for (int i = 0; i < count;) {
        const int run = count - i < length - p ? count - i : length - p;
        int t = 0;
        for (; t + L <= run; t += L) {
            Vec u;
            store(a + i + t, zpm::reverb_allpass_step(load(line + p + t), vb, load(a + i + t), u));
            store(line + p + t, u);
        }
        for (; t < run; ++t) a[i + t] = zpm::reverb_allpass_step(line[p + t], b, a[i + t], line[p + t]);
        i += run;
        p += run;
        if (p == length) p = 0;
    }
    pos = p;
}

// Up to kReverbChunk samples of both sides, in the scalar unit's order per
// line: the combs (lanes 0-3 left, 4-7 right; combs 2 and 4 take the input
// inverted, which adds its negation), the sum of each side's four, its two
// all-passes, the low cut into the mix.
void reverb_chunk(zpm::Reverb& r, const float* bus, float* mix, int m) {
    constexpr int L = zpm::kLanes;
    float x[kReverbChunk];
    for (int i = 0; i < m; ++i) x[i] = bus[i] * r.input_gain + zpm::kEpsilon;

    alignas(32) float rows[L][kReverbChunk];
    float* row[L];
    int line[L];
    for (int k = 0; k < L; ++k) {
        row[k] = rows[k];
        line[k] = (k / zpm::kReverbCombsPerSide) * zpm::kReverbLinesPerSide + k % zpm::kReverbCombsPerSide;
        ring_read(r.lines + zpm::kReverbLineStart[line[k]], zpm::kReverbLineLength[line[k]], r.pos[line[k]],
                  row[k], m);
    }
    const float* c = r.comb_gain;
    const Vec gain = {c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]};
    const Vec damping = splat(r.damping);
    constexpr Mask kInverted = {0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN};
    Vec state = load(r.comb_state);
    int i = 0;
    run_rows<1>(row, row, m, [&](Vec* v) __attribute__((always_inline)) {
        const Vec input = reinterpret_cast<Vec>(reinterpret_cast<Mask>(splat(x[i++])) ^ kInverted);
        v[0] = zpm::reverb_comb_step(v[0], gain, input, damping, state);
    });
    store(r.comb_state, state);
    for (int k = 0; k < L; ++k) {
        const int length = zpm::kReverbLineLength[line[k]];
        ring_write(r.lines + zpm::kReverbLineStart[line[k]], length, r.pos[line[k]], row[k], m);
        r.pos[line[k]] = (r.pos[line[k]] + m) % length;
    }

    float a[2][kReverbChunk];
    for (int side = 0; side < 2; ++side) {
        const float* const* s = row + zpm::kReverbCombsPerSide * side;
        for (int j = 0; j < m; ++j) a[side][j] = s[0][j] + s[1][j] + s[2][j] + s[3][j];
        for (int j = 0; j < 2; ++j) {
            const int k = side * zpm::kReverbLinesPerSide + zpm::kReverbCombsPerSide + j;
            allpass_frames(r.lines + zpm::kReverbLineStart[k], zpm::kReverbLineLength[k], r.pos[k],
                           r.allpass_gain[j], a[side], m);
        }
    }
    // The two sides' low cuts side by side, each waiting on its last value.
    const float low_cut = r.low_cut;
    float h0 = r.low_cut_state[0], h1 = r.low_cut_state[1];
    for (int j = 0; j < m; ++j) {
        mix[2 * j] += zpm::reverb_low_cut_step(a[0][j], low_cut, h0);
        mix[2 * j + 1] += zpm::reverb_low_cut_step(a[1][j], low_cut, h1);
    }
    r.low_cut_state[0] = h0;
    r.low_cut_state[1] = h1;
}

// reverb_process, the same bits and the same clearing after an underflow.
void reverb(zpm::Reverb& r, const float* bus, float* mix, int n) {
    std::feclearexcept(FE_UNDERFLOW);
    for (int i = 0; i < n; i += kReverbChunk) {
        const int m = n - i < kReverbChunk ? n - i : kReverbChunk;
        reverb_chunk(r, bus + i, mix + 2 * i, m);
    }
    if (std::fetestexcept(FE_UNDERFLOW)) zpm::reverb_clear(r);
}

}  // namespace
