// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/voice_filter.h"

#include <cmath>

#include "synth/numerics.h"

namespace zpm {

namespace {

enum class SvfOut { Low, Band, High, Notch, All };
enum class LadderOut { Low, High };

// The Off mode passes the input through unchanged; when in and out are the same buffer (an
// in-place render) there is nothing to copy.
void copy_if_distinct(const float* in, float* out, int n, int stride) {
    if (in == out) return;
    for (int i = 0; i < n; ++i) out[i * stride] = in[i * stride];
}

// The output choice is a template argument, so the per-sample loop has no branch on the mode.
// Coefficients and state are read into locals once and the state is stored back after the loop, so
// the next call carries on from here.
template <SvfOut Out>
void svf_loop(VoiceFilter& f, const float* in, float* out, int n) {
    const float F = f.freq;
    const float q = f.damp;
    const int stride = f.stride;
    float low = f.low, band = f.band;
    for (int i = 0; i < n; ++i) {
        const float high = svf_step(in[i * stride], F, q, low, band);
        float y;
        if constexpr (Out == SvfOut::Low) y = low;
        else if constexpr (Out == SvfOut::Band) y = band;
        else if constexpr (Out == SvfOut::High) y = high;
        else if constexpr (Out == SvfOut::Notch) y = high + low;
        else y = high + band + low;
        out[i * stride] = y;
    }
    f.low = low;
    f.band = band;
}

// Two passes of ladder_pass per sample on the same input.
template <LadderOut Out>
void ladder_loop(VoiceFilter& f, const float* in, float* out, int n) {
    const float P = f.pole_feedback;
    const float p = f.pole_gain;
    const float r = f.feedback;
    const int stride = f.stride;
    float last = f.last_input;
    float s1 = f.stage1, s2 = f.stage2, s3 = f.stage3, s4 = f.stage4;
    for (int i = 0; i < n; ++i) {
        const float s = in[i * stride];
        // Both passes see the same input s; after the first pass last equals s, so the second
        // pass's first stage averages s with itself.
        for (int pass = 0; pass < 2; ++pass) {
            float n1, n2, n3, n4;
            ladder_pass(s, P, p, r, last, s1, s2, s3, s4, n1, n2, n3, n4);
            // A NaN fails this comparison, so it takes the reset branch as well.
            if (std::fabs(n4) <= kLadderStateBound) {
                s1 = n1;
                s2 = n2;
                s3 = n3;
                s4 = n4;
            } else {  // runaway (or a NaN input): restart from rest
                s1 = s2 = s3 = s4 = 0.0f;
            }
            last = s;
        }
        if constexpr (Out == LadderOut::Low) out[i * stride] = s4;
        else out[i * stride] = s - s4;
    }
    f.last_input = last;
    f.stage1 = s1;
    f.stage2 = s2;
    f.stage3 = s3;
    f.stage4 = s4;
}

}  // namespace

void vcf_init(VoiceFilter& f) {
    f.low = f.band = 0.0f;
    f.last_input = f.stage1 = f.stage2 = f.stage3 = f.stage4 = 0.0f;
    f.stride = 1;
}

void vcf_set(VoiceFilter& f, const RateConstants& rc, const float params[3]) {
    f.mode = to_int(params[0]);
    const float cutoff = params[1];
    const float reso = params[2];
    // F is shared by both filter families; only the family selected below stores coefficients from
    // it.
    const float F = ten_octaves(cutoff) * rc.rate_ratio;
    const int32_t family = f.mode & 7;
    if (family < kVcfMoogL) {
        f.freq = F;
        // For example, Reso 0 gives damp 1, and Reso 128 gives damp 0, which is the strongest
        // resonance.
        f.damp = 1.0f - reso / 128.0f;
    } else {
        // For example, F = 1 gives fq 0.25, p 0.4 and pole_feedback 0.2. With Reso 128, g is 0.75
        // and feedback comes to 9.1.
        const float fq = F / 4.0f;
        const float p = fq + 0.8f * fq * (1.0f - fq);
        f.pole_gain = p;
        f.pole_feedback = 1.0f - 2.0f * p;
        const float g = 1.0f - fq;
        f.feedback = 4.0f * (reso / 128.0f) * (1.0f + 0.5f * g * (5.6f * (g * g) + fq));
    }
}

void vcf_render(VoiceFilter& f, const float* in, float* out, int n) {
    // The mask keeps the value within 0..7, so the default case is MoogH.
    switch (f.mode & 7) {
    case kVcfOff: copy_if_distinct(in, out, n, f.stride); return;
    case kVcfLow: svf_loop<SvfOut::Low>(f, in, out, n); return;
    case kVcfBand: svf_loop<SvfOut::Band>(f, in, out, n); return;
    case kVcfHigh: svf_loop<SvfOut::High>(f, in, out, n); return;
    case kVcfNotch: svf_loop<SvfOut::Notch>(f, in, out, n); return;
    case kVcfAll: svf_loop<SvfOut::All>(f, in, out, n); return;
    case kVcfMoogL: ladder_loop<LadderOut::Low>(f, in, out, n); return;
    default: ladder_loop<LadderOut::High>(f, in, out, n); return;
    }
}

}  // namespace zpm
