// One-pole DC blocker: mono at the end of every voice, stereo in the channels
// and on the output.
//
// y = R * last_output - last_input + x with R = dc_coefficient (1 - 126/rate):
// a step of height 1 gives 1, R, R^2, ... The guard value is added and taken
// away again so that a decaying tail flushes to exact zero instead of running
// into denormals.
#pragma once

#include "synth/numerics.h"

namespace zpm {

struct DcFilter {
    float last_input, last_output;              // left, or the only signal
    float right_last_input, right_last_output;  // right
};

// One sample of one side: R the coefficient, the state in the two last values.
inline float dc_step(float R, float& last_input, float& last_output, float x) {
    const float y = (R * last_output - last_input + x) + kEpsilon - kEpsilon;
    last_input = x;
    last_output = y;
    return y;
}

void dc_init(DcFilter& dc);
// coefficient: the rate constant dc_coefficient.
void dc_render_mono(DcFilter& dc, float coefficient, float* buffer, int n);
// n interleaved stereo frames, each side with its own state.
void dc_render_stereo(DcFilter& dc, float coefficient, float* buffer, int n);

}  // namespace zpm
