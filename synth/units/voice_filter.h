// Multimode resonant filter of a voice: a two-iteration state-variable
// filter (Low, Band, High, Notch, All) and a four-stage ladder (MoogL, MoogH).
//
// Coefficients come from Mode, Cutoff and Reso once per frame (vcf_set); the
// states run per sample. The cutoff spans ten octaves: Cutoff 0 gives a
// frequency coefficient of 2^-10, 64 gives 2^-5 and 128 gives 1 at 44100 Hz.
// The distortion unit reuses this filter for its filter modes, one instance
// per side of a stereo signal (stride 2), or one for both sides (MoogL).
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"

namespace zpm {

enum VoiceFilterMode : int32_t {
    kVcfOff = 0, kVcfLow, kVcfBand, kVcfHigh, kVcfNotch, kVcfAll, kVcfMoogL, kVcfMoogH
};

struct VoiceFilter {
    int32_t mode;          // 0 Off .. 7 MoogH; only the low three bits count
    float freq, damp;      // state-variable coefficients
    float pole_feedback, pole_gain, feedback;   // ladder coefficients
    float low, band;       // state-variable state
    float last_input, stage1, stage2, stage3, stage4;  // ladder state
    int32_t stride;        // 1 for mono, 2 for one side of an interleaved buffer
};

// Clears the seven states and sets stride 1; coefficients stay as they are.
void vcf_init(VoiceFilter& f);
// params: Mode, Cutoff, Reso (0..128). Only the selected family's
// coefficients change; the other family keeps its own.
void vcf_set(VoiceFilter& f, const RateConstants& rc, const float params[3]);
// Reads in[i * stride], writes out[i * stride]; in and out may coincide.
void vcf_render(VoiceFilter& f, const float* in, float* out, int n);

}  // namespace zpm
