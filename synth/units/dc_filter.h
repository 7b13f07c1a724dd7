// One-pole DC blocker: mono at the end of every voice, stereo in the channels
// and on the output.
#pragma once

namespace zpm {

struct DcFilter {
    float last_input, last_output;              // left, or the only signal
    float right_last_input, right_last_output;  // right
};

void dc_init(DcFilter& dc);
// coefficient: the rate constant dc_coefficient.
void dc_render_mono(DcFilter& dc, float coefficient, float* buffer, int n);
void dc_render_stereo(DcFilter& dc, float coefficient, float* buffer, int n);

}  // namespace zpm
