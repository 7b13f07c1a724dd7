// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/dc_filter.h"

namespace zpm {

// Value-initialisation zeroes both sides' last input and output.
void dc_init(DcFilter& dc) { dc = {}; }

void dc_render_mono(DcFilter& dc, float coefficient, float* buffer, int n) {
    // The state stays in locals through the loop and is stored once at the end; with n = 0 it is
    // left unchanged.
    float li = dc.last_input, lo = dc.last_output;
    for (int i = 0; i < n; ++i) buffer[i] = dc_step(coefficient, li, lo, buffer[i]);
    dc.last_input = li;
    dc.last_output = lo;
}

void dc_render_stereo(DcFilter& dc, float coefficient, float* buffer, int n) {
    float li = dc.last_input, lo = dc.last_output;
    float ri = dc.right_last_input, ro = dc.right_last_output;
    // Left samples sit at even indices and right at odd ones, each side with its own pair of last
    // values.
    for (int i = 0; i < n; ++i) {
        buffer[2 * i] = dc_step(coefficient, li, lo, buffer[2 * i]);
        buffer[2 * i + 1] = dc_step(coefficient, ri, ro, buffer[2 * i + 1]);
    }
    dc.last_input = li;
    dc.last_output = lo;
    dc.right_last_input = ri;
    dc.right_last_output = ro;
}

}  // namespace zpm
