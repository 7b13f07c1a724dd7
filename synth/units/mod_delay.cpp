// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/mod_delay.h"

#include <cmath>
#include <cstring>

#include "synth/numerics.h"

namespace zpm {

namespace {

// Modulation rate at "M. Rate" 128, as a phase step per sample at 44100 Hz
// (about 20.27 Hz); each 12.8 steps of the parameter halve it.
constexpr float kTopRateStep = 1973915.5f;
constexpr float kMaxDepth = 1023.0f;
constexpr int32_t kDelayStepBase = 1023;   // line length minus this, / 128: one delay step

// Both sides over n frames. Inputs come from in_left/in_right with the given
// stride; outputs are written (or added) interleaved.
template <bool Add>
void run(ModDelay& d, const float* in_left, const float* in_right, int in_stride, float* out,
         int n, float dry) {
    ModDelayRun r(d);
    for (int k = 0; k < n; ++k) {
        float outl, outr;
        r.frame(in_left[k * in_stride], in_right[k * in_stride], dry, outl, outr);
        if (Add) {
            out[2 * k] += outl;
            out[2 * k + 1] += outr;
        } else {
            out[2 * k] = outl;
            out[2 * k + 1] = outr;
        }
    }
    r.finish(d);
}

}  // namespace

void mod_delay_attach(ModDelay& d, float* left_line, float* right_line, int32_t length) {
    d.left_line = left_line;
    d.right_line = right_line;
    d.mask = length - 1;
    std::memset(left_line, 0, sizeof(float) * length);
    std::memset(right_line, 0, sizeof(float) * length);
}

void mod_delay_init(ModDelay& d) {
    d.write_pos = 0;
    d.phase = 0;
    std::memset(d.left_line, 0, sizeof(float) * (d.mask + 1));
    std::memset(d.right_line, 0, sizeof(float) * (d.mask + 1));
}

void mod_delay_set(ModDelay& d, const RateConstants& rc, const float p[7]) {
    d.wet = (p[0] - 64.0f) / 64.0f;
    d.dry = 1.0f - std::fabs(d.wet);
    d.feedback = (p[1] - 64.0f) / 64.0f;
    const float unit = static_cast<float>((d.mask - kDelayStepBase) / 128);
    d.delay_left = to_int(p[2] * unit);
    d.delay_right = to_int(p[3] * unit);
    d.phase_step = static_cast<uint32_t>(
        to_int(ten_octaves(p[4]) * kTopRateStep * rc.rate_ratio));
    d.depth = to_int(p[5] / 128.0f * kMaxDepth);
    // A signed fraction of the cycle: 64 is none, 0 half a cycle back.
    d.phase_offset = phase_from_fraction((p[6] - 64.0f) / 128.0f);
}

void mod_delay_insert(ModDelay& d, float* buffer, int n) {
    if (d.wet == 0.0f) return;
    run<false>(d, buffer, buffer + 1, 2, buffer, n, d.dry);
}

void mod_delay_send(ModDelay& d, const float* input, float* output, int n) {
    if (d.wet == 0.0f) return;
    run<true>(d, input, input, 1, output, n, 0.0f);
}

}  // namespace zpm
