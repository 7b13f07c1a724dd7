// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The effects on the whole mix: reverb and stereo delay from their send
// buses, then the output DC filter, the post low/high cut and the sum
// compressor (the delay and the compressor are the ModDelay and Compressor
// units; this file holds the reverb and the post filters).
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"
#include "synth/units/dc_filter.h"

namespace zpm {

// The reverb's twelve lines, in the order of its positions: left combs 1..4,
// left all-passes 1..2, right combs 1..4, right all-passes 1..2. The lengths
// are counted in samples and do not follow the sample rate.
inline constexpr int kReverbLineCount = 12;
inline constexpr int kReverbLineLength[kReverbLineCount] = {
    1309, 1635, 1811, 1926, 220, 74, 1327, 1631, 1833, 1901, 205, 77};
inline constexpr int kReverbLineTotal =
    1309 + 1635 + 1811 + 1926 + 220 + 74 + 1327 + 1631 + 1833 + 1901 + 205 + 77;
inline constexpr int kReverbCombsPerSide = 4;
inline constexpr int kReverbAllpassesPerSide = 2;
inline constexpr int kReverbLinesPerSide = kReverbCombsPerSide + kReverbAllpassesPerSide;

// Where each line starts inside Reverb::lines.
struct ReverbLineStarts {
    int at[kReverbLineCount];
    constexpr ReverbLineStarts() : at{} {
        for (int k = 1; k < kReverbLineCount; ++k) at[k] = at[k - 1] + kReverbLineLength[k - 1];
    }
    constexpr int operator[](int k) const { return at[k]; }
};
inline constexpr ReverbLineStarts kReverbLineStart;

// Feedback gains at "Time" 63 and 44100 Hz. All four combs lose the same
// fraction per sample, so they decay together (60 dB in about six seconds).
inline constexpr float kReverbCombBase[kReverbCombsPerSide] = {0.966384599f, 0.958186359f, 0.953783929f,
                                             0.950933178f};
inline constexpr float kReverbAllpassBase[kReverbAllpassesPerSide] = {0.994260075f, 0.998044717f};

struct Reverb {
    float comb_gain[kReverbCombsPerSide];   // shared by both sides
    float allpass_gain[kReverbAllpassesPerSide];
    float input_gain;        // "Volume" / 128
    float damping;           // comb low-pass coefficient; 0 silences the reverb
    float low_cut;           // output high-pass coefficient
    int32_t pos[kReverbLineCount];   // left combs 1..4, left all-passes 1..2, right ...
    float comb_state[2 * kReverbCombsPerSide];   // left 1..4, right 1..4
    float low_cut_state[2];
    float lines[kReverbLineTotal];   // the twelve lines back to back
};

// The reverb's steps, written once for the unit, which runs each line
// sample by sample, and the lanes, which run the eight combs side by side
// (T float or a vector of floats).
//
// One comb: the delayed sample at its feedback gain plus the input (the
// inverted combs are given the input negated) through the damping low-pass;
// the new state is the comb's output and what its line takes.
template <typename T>
inline T reverb_comb_step(T delayed, T gain, T input, T damping, T& state) {
    state = state + (delayed * gain + input - state) * damping;
    return state;
}

// One all-pass: the delayed sample and the input give what the line takes
// (`stored`) and the output.
template <typename T>
inline T reverb_allpass_step(T delayed, T gain, T input, T& stored) {
    const T u = input + delayed * gain;
    stored = u;
    return delayed - u * gain;
}

// The low cut on a side's output: what it lets through.
template <typename T>
inline T reverb_low_cut_step(T x, T coefficient, T& state) {
    state = state + (x - state) * coefficient;
    return x - state;
}

// params: Time, HighCut, LowCut, Volume.
void reverb_set(Reverb& r, const RateConstants& rc, const float params[4]);
// Adds the reverb of the mono bus into the interleaved stereo mix. When the
// arithmetic underflowed during the frame the reverb's lines, positions and
// states are cleared afterwards (its gains and coefficients stay): a tail
// that small is inaudible, and denormal values would make every later frame
// slow.
void reverb_process(Reverb& r, const float* bus, float* mix, int n);
// Lines, positions and states to 0; gains and coefficients stay.
void reverb_clear(Reverb& r);

struct PostFilters {
    float low_cut, high_cut;            // coefficients; not scaled with the rate
    float low_state[2], high_state[2];  // left, right
};

// params: Low Cut, HighCut. Coefficients ((value + 1) / 128)^2: a low cut of
// 127 leaves only the difference of consecutive samples, a high cut of 127
// is open (coefficient 1) and costs nothing.
void post_filters_set(PostFilters& p, const float params[2]);
// One-pole high pass, then one-pole low pass, in place on n stereo frames.
void post_filters_process(PostFilters& p, float* mix, int n);
// States to 0; coefficients stay.
void post_filters_clear(PostFilters& p);
// dc_render_stereo with the output DC blocker, then post_filters_process, in
// one pass: each side's steps in the same order, but the four recursions of
// a frame overlap instead of waiting for each other.
void output_filters_process(DcFilter& dc, float dc_coefficient, PostFilters& p, float* mix, int n);

}  // namespace zpm
