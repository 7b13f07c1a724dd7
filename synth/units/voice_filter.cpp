#include "synth/units/voice_filter.h"

namespace zpm {
// Placeholder until the filter unit lands: passes the signal.
void vcf_init(VoiceFilter& f) { f.stride = 1; }
void vcf_set(VoiceFilter&, const RateConstants&, const float*) {}
void vcf_render(VoiceFilter& f, const float* in, float* out, int n) {
    if (in != out) for (int i = 0; i < n; ++i) out[i * f.stride] = in[i * f.stride];
}
}  // namespace zpm
