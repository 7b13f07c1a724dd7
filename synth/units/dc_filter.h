// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// One-pole DC blocker: mono at the end of every voice, stereo in the channels
// and on the output.
//
// y = R * last_output - last_input + x with R = dc_coefficient (1 - 126/rate):
// a step of height 1 gives 1, R, R^2, ... The guard value is added and taken
// away again so that a decaying tail flushes to exact zero instead of running
// into denormals.
#pragma once

#include "synth/engine_counts.h"
#include "synth/numerics.h"

namespace zpm {

struct DcFilter {
    float last_input, last_output;              // left, or the only signal
    float right_last_input, right_last_output;  // right
};

// One sample of one side: R the coefficient, the state in the two last
// values. Written once for the unit and the lanes: T is float or a vector of
// floats, one blocker per lane.
template <typename T>
inline T dc_step(T R, T& last_input, T& last_output, T x) {
    const T y = (R * last_output - last_input + x) + kEpsilon - kEpsilon;
    last_input = x;
    last_output = y;
    return y;
}

void dc_init(DcFilter& dc);
// coefficient: the rate constant dc_coefficient.
void dc_render_mono(DcFilter& dc, float coefficient, float* buffer, int n);
// n interleaved stereo frames, each side with its own state.
void dc_render_stereo(DcFilter& dc, float coefficient, float* buffer, int n);

// Stereo DC blockers of up to four channels side by side in the lanes:
// lanes 2j and 2j + 1 are the left and right side of channel j.
inline constexpr int kDcChannels = kLanes / 2;
struct DcStereoLanes {
    float coefficient;
    float last_input[kLanes], last_output[kLanes];
};
// A stereo blocker's state into channel j's lanes, and back.
inline void dc_pack_stereo(const DcFilter& dc, DcStereoLanes& l, int j) {
    l.last_input[2 * j] = dc.last_input;
    l.last_output[2 * j] = dc.last_output;
    l.last_input[2 * j + 1] = dc.right_last_input;
    l.last_output[2 * j + 1] = dc.right_last_output;
}
inline void dc_unpack_stereo(DcFilter& dc, const DcStereoLanes& l, int j) {
    dc.last_input = l.last_input[2 * j];
    dc.last_output = l.last_output[2 * j];
    dc.right_last_input = l.last_input[2 * j + 1];
    dc.right_last_output = l.last_output[2 * j + 1];
}

}  // namespace zpm
