// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/global_fx.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "synth/numerics.h"

namespace zpm {

namespace {

// One side of the reverb over the frame: four parallel combs with a damping
// low-pass in their loops (combs 2 and 4 take the input inverted), two
// all-passes in series and the low cut, added into one side of the mix.
void reverb_side(Reverb& r, int side, const float* bus, float* mix, int n) {
    // Index of this side's first entry in pos and the line tables: 0 for the left, 6 for the right
    // (four combs plus two all-passes), while comb_state is indexed by 4 * side instead.
    const int first = side * kReverbLinesPerSide;
    float* comb_line[kReverbCombsPerSide];
    int comb_len[kReverbCombsPerSide];
    int comb_pos[kReverbCombsPerSide];
    float state[kReverbCombsPerSide];
    // Positions and states are copied into locals for the loop and stored back after it, so r
    // holds them only between calls.
    for (int k = 0; k < kReverbCombsPerSide; ++k) {
        comb_line[k] = r.lines + kReverbLineStart[first + k];
        comb_len[k] = kReverbLineLength[first + k];
        comb_pos[k] = r.pos[first + k];
        state[k] = r.comb_state[kReverbCombsPerSide * side + k];
    }
    float* ap_line[kReverbAllpassesPerSide];
    int ap_len[kReverbAllpassesPerSide];
    int ap_pos[kReverbAllpassesPerSide];
    for (int j = 0; j < kReverbAllpassesPerSide; ++j) {
        ap_line[j] = r.lines + kReverbLineStart[first + kReverbCombsPerSide + j];
        ap_len[j] = kReverbLineLength[first + kReverbCombsPerSide + j];
        ap_pos[j] = r.pos[first + kReverbCombsPerSide + j];
    }
    // Both sides use the same gains; only the lines, positions and states differ per side.
    const float c0 = r.comb_gain[0], c1 = r.comb_gain[1], c2 = r.comb_gain[2], c3 = r.comb_gain[3];
    const float b0 = r.allpass_gain[0], b1 = r.allpass_gain[1];
    const float input_gain = r.input_gain, damping = r.damping, low_cut = r.low_cut;
    float h = r.low_cut_state[side];

    // The slot read as the delayed sample is overwritten with the comb's new state, so a line of
    // 1309 samples returns each state 1309 samples later; the position wraps to 0 at the line's
    // length.
    auto comb = [&](int k, float gain, float input) {
        float& slot = comb_line[k][comb_pos[k]];
        slot = reverb_comb_step(slot, gain, input, damping, state[k]);
        if (++comb_pos[k] == comb_len[k]) comb_pos[k] = 0;
    };
    // The slot is passed both as delayed, which is taken by value, and as stored, so the old
    // sample is read before the new one replaces it.
    auto allpass = [&](int j, float b, float a) {
        float& slot = ap_line[j][ap_pos[j]];
        const float y = reverb_allpass_step(slot, b, a, slot);
        if (++ap_pos[j] == ap_len[j]) ap_pos[j] = 0;
        return y;
    };

    for (int i = 0; i < n; ++i) {
        // The guard keeps the combs and all-passes out of the denormal range.
        const float x = bus[i] * input_gain + kEpsilon;
        comb(0, c0, x);
        comb(1, c1, -x);
        comb(2, c2, x);
        comb(3, c3, -x);
        // The sum of the four comb outputs after this sample's updates.
        float a = state[0] + state[1] + state[2] + state[3];
        a = allpass(0, b0, a);
        a = allpass(1, b1, a);
        // Added rather than stored: the mix already holds the channels' signal, and side picks the
        // left or right slot of the interleaved frame.
        mix[2 * i + side] += reverb_low_cut_step(a, low_cut, h);
    }

    for (int k = 0; k < kReverbCombsPerSide; ++k) {
        r.pos[first + k] = comb_pos[k];
        r.comb_state[kReverbCombsPerSide * side + k] = state[k];
    }
    for (int j = 0; j < kReverbAllpassesPerSide; ++j) r.pos[first + kReverbCombsPerSide + j] = ap_pos[j];
    r.low_cut_state[side] = h;
}

}  // namespace

void reverb_set(Reverb& r, const RateConstants& rc, const float p[4]) {
    // exp2f(t * log2f(base)) is base^t. Time 63 gives q = 1 and t = rate_ratio, so at rate_ratio 1
    // the gains are the bases; Time 127 gives q = 0.5 and t = 0.25 * rate_ratio, gains nearer 1
    // and a longer tail.
    const float q = 64.0f / (p[0] + 1.0f);
    const float t = q * q * rc.rate_ratio;
    for (int k = 0; k < kReverbCombsPerSide; ++k) r.comb_gain[k] = exp2f(t * log2f(kReverbCombBase[k]));
    for (int j = 0; j < kReverbAllpassesPerSide; ++j) r.allpass_gain[j] = exp2f(t * log2f(kReverbAllpassBase[j]));
    r.damping = p[1] / 128.0f * rc.rate_ratio;
    const float low = p[2] / 128.0f;
    // Fourth power of the value: LowCut 64 gives 0.5^4 = 0.0625, times rate_ratio.
    r.low_cut = low * low * low * low * rc.rate_ratio;
    r.input_gain = p[3] / 128.0f;
}

void reverb_process(Reverb& r, const float* bus, float* mix, int n) {
    // Clearing the flag first makes the test count only underflow raised by these two sides; the
    // frame is still added to the mix before the clear.
    std::feclearexcept(FE_UNDERFLOW);
    reverb_side(r, 0, bus, mix, n);
    reverb_side(r, 1, bus, mix, n);
    if (std::fetestexcept(FE_UNDERFLOW)) reverb_clear(r);
}

// Gains and coefficients are left alone, so the reverb needs no new reverb_set after a clear.
void reverb_clear(Reverb& r) {
    std::memset(r.pos, 0, sizeof(r.pos));
    std::memset(r.comb_state, 0, sizeof(r.comb_state));
    std::memset(r.low_cut_state, 0, sizeof(r.low_cut_state));
    std::memset(r.lines, 0, sizeof(r.lines));
}

void post_filters_set(PostFilters& p, const float params[2]) {
    // The + 1 makes 127 give exactly (128/128)^2 = 1, while 0 gives (1/128)^2, about 0.000061.
    const float low = (params[0] + 1.0f) / 128.0f;
    const float high = (params[1] + 1.0f) / 128.0f;
    p.low_cut = low * low;
    p.high_cut = high * high;
}

namespace {

// One sample of one side of the post filters: the high pass (its output uses
// the state before its update), then the low pass unless it is open.
template <bool HighCut>
inline float post_step(float x, float lc, float hc, float& l, float& m) {
    // y is x minus the state before the update; with lc = 1 the state becomes x, so the next y is
    // the difference of consecutive samples.
    const float y = x - l;
    l = l + y * lc;
    // Without the low pass m is untouched, so high_state keeps its old value.
    if (!HighCut) return y;
    m = m + (y - m) * hc;
    return m;
}

template <bool HighCut>
void post_loop(PostFilters& p, float* mix, int n) {
    const float lc = p.low_cut, hc = p.high_cut;
    for (int side = 0; side < 2; ++side) {
        float l = p.low_state[side], m = p.high_state[side];
        float* x = mix + side;
        for (int i = 0; i < n; ++i) x[2 * i] = post_step<HighCut>(x[2 * i], lc, hc, l, m);
        p.low_state[side] = l;
        p.high_state[side] = m;
    }
}

}  // namespace

void post_filters_process(PostFilters& p, float* mix, int n) {
    // The exact test holds because post_filters_set yields exactly 1.0f for 127; any other value
    // runs the low pass.
    if (p.high_cut == 1.0f) post_loop<false>(p, mix, n);
    else post_loop<true>(p, mix, n);
}

namespace {

template <bool HighCut>
void output_loop(DcFilter& dc, float R, PostFilters& p, float* mix, int n) {
    const float lc = p.low_cut, hc = p.high_cut;
    // Each side keeps its DC and filter states in locals; the two sides' chains share no state, so
    // their steps can overlap within a sample.
    float dl = dc.last_input, dy = dc.last_output, dr = dc.right_last_input, dq = dc.right_last_output;
    float l0 = p.low_state[0], m0 = p.high_state[0], l1 = p.low_state[1], m1 = p.high_state[1];
    for (int i = 0; i < n; ++i) {
        // The DC blocker's output feeds the high pass of the same sample, the order of a separate
        // DC pass followed by post_filters_process.
        mix[2 * i] = post_step<HighCut>(dc_step(R, dl, dy, mix[2 * i]), lc, hc, l0, m0);
        mix[2 * i + 1] = post_step<HighCut>(dc_step(R, dr, dq, mix[2 * i + 1]), lc, hc, l1, m1);
    }
    dc.last_input = dl;
    dc.last_output = dy;
    dc.right_last_input = dr;
    dc.right_last_output = dq;
    p.low_state[0] = l0;
    p.high_state[0] = m0;
    p.low_state[1] = l1;
    p.high_state[1] = m1;
}

}  // namespace

void output_filters_process(DcFilter& dc, float dc_coefficient, PostFilters& p, float* mix, int n) {
    // Same exact test as post_filters_process, for the same reason.
    if (p.high_cut == 1.0f) output_loop<false>(dc, dc_coefficient, p, mix, n);
    else output_loop<true>(dc, dc_coefficient, p, mix, n);
}

void post_filters_clear(PostFilters& p) {
    // Coefficients stay, as reverb_clear leaves the reverb's gains.
    p.low_state[0] = p.low_state[1] = 0.0f;
    p.high_state[0] = p.high_state[1] = 0.0f;
}

}  // namespace zpm
