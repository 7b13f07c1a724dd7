#include "synth/units/distortion.h"

namespace zpm {
// Placeholder until the distortion unit lands: passes the signal.
void dist_init(Distortion& d) { vcf_init(d.filter_left); vcf_init(d.filter_right); }
void dist_set(Distortion&, const RateConstants&, const float*) {}
void dist_render_mono(Distortion&, const float* in, float* out, int n) {
    if (in != out) for (int i = 0; i < n; ++i) out[i] = in[i];
}
void dist_render_stereo(Distortion&, const float* in, float* out, int n) {
    if (in != out) for (int i = 0; i < 2 * n; ++i) out[i] = in[i];
}
float fast_atan(float v) { return v; }
}  // namespace zpm
