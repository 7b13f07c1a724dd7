// Multimode resonant filter of a voice: a two-iteration state-variable
// filter (Low, Band, High, Notch, All) and a four-stage ladder (MoogL, MoogH).
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"

namespace zpm {

struct VoiceFilter {
    int32_t mode;          // 0 Off .. 7 MoogH; only the low three bits count
    float freq, damp;      // state-variable coefficients
    float pole_feedback, pole_gain, feedback;   // ladder coefficients
    float low, band;       // state-variable state
    float last_input, stage1, stage2, stage3, stage4;  // ladder state
    int32_t stride;        // 1 for mono, 2 for one side of an interleaved buffer
};

void vcf_init(VoiceFilter& f);
// params: Mode, Cutoff, Reso.
void vcf_set(VoiceFilter& f, const RateConstants& rc, const float params[3]);
void vcf_render(VoiceFilter& f, const float* in, float* out, int n);

}  // namespace zpm
