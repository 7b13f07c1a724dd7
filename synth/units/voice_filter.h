// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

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

#include "synth/engine_counts.h"
#include "synth/numerics.h"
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

// The ladder's last stage is soft-clipped by x - x^3/6 in every pass.
inline constexpr float kLadderSixth = 1.0f / 6.0f;
// The clip only bounds the ladder while its input stays moderate: past about
// 3.5 the cubic term outgrows the value it clips, flips its sign and feeds a
// larger value back, and a loud input with high resonance then runs away to
// infinity within a few samples, after which the states hold NaN for good.
// Over the whole parameter range and inputs up to 64 times full scale, runs
// that stay finite never take the last stage past about 41, and runs that
// pass it all diverge; past this bound the ladder starts again from rest.
inline constexpr float kLadderStateBound = 1024.0f;

// The recursions, written once for the unit and the lanes: T is float or a
// vector of floats, one filter per lane.
//
// One sample of the state-variable filter: two iterations give it its
// stability up to high cutoffs. The guard value enters with the input and
// leaves through the first low-pass update, so a silent input does not decay
// into denormals. Returns the high-pass output; low and band carry on.
template <typename T>
inline T svf_step(T in, T F, T q, T& low, T& band) {
    const T x = in + kEpsilon;
    low = low + band * F - kEpsilon;
    T high = x - band * q - low;
    band = band + high * F;
    low = low + band * F;
    high = x - band * q - low;
    band = band + high * F;
    return high;
}

// One pass of the ladder on input s: four one-pole stages, each fed by the
// mean of its input now and one sample ago, with resonance fed back from the
// clipped last stage. Gives the stages' new values; the caller keeps them,
// or starts from rest where the last one lies past kLadderStateBound.
template <typename T>
inline void ladder_pass(T s, T P, T p, T r, T last, T s1, T s2, T s3, T s4, T& n1, T& n2, T& n3, T& n4) {
    const T x = s + kEpsilon - r * s4;
    n1 = P * s1 + p * (x + last);
    n2 = P * s2 + p * (n1 + s1);
    n3 = P * s3 + p * (n2 + s2);
    n4 = P * s4 + p * (n3 + s3);
    n4 = n4 - n4 * n4 * n4 * kLadderSixth - kEpsilon;
}

// Clears the seven states and sets stride 1; coefficients stay as they are.
void vcf_init(VoiceFilter& f);
// params: Mode, Cutoff, Reso (0..128). Only the selected family's
// coefficients change; the other family keeps its own.
void vcf_set(VoiceFilter& f, const RateConstants& rc, const float params[3]);
// Reads in[i * stride], writes out[i * stride]; in and out may coincide.
void vcf_render(VoiceFilter& f, const float* in, float* out, int n);

// State-variable filters side by side in the lanes. pick[k] is the lane's
// output mode, 1 Low .. 5 All, as in VoiceFilter::mode.
struct SvfLanes {
    float freq[kLanes], damp[kLanes];
    float low[kLanes], band[kLanes];
    int32_t pick[kLanes];
};
inline void svf_pack(const VoiceFilter& f, SvfLanes& l, int lane) {
    l.freq[lane] = f.freq;
    l.damp[lane] = f.damp;
    l.low[lane] = f.low;
    l.band[lane] = f.band;
    l.pick[lane] = f.mode & 7;
}
inline void svf_unpack(VoiceFilter& f, const SvfLanes& l, int lane) {
    f.low = l.low[lane];
    f.band = l.band[lane];
}

// Ladder filters (MoogL, MoogH) side by side; high[k] != 0 picks the
// high-pass output.
struct LadderLanes {
    float pole_feedback[kLanes], pole_gain[kLanes], feedback[kLanes];
    float last_input[kLanes], stage1[kLanes], stage2[kLanes], stage3[kLanes], stage4[kLanes];
    int32_t high[kLanes];
};
inline void ladder_pack(const VoiceFilter& f, LadderLanes& l, int lane) {
    l.pole_feedback[lane] = f.pole_feedback;
    l.pole_gain[lane] = f.pole_gain;
    l.feedback[lane] = f.feedback;
    l.last_input[lane] = f.last_input;
    l.stage1[lane] = f.stage1;
    l.stage2[lane] = f.stage2;
    l.stage3[lane] = f.stage3;
    l.stage4[lane] = f.stage4;
    l.high[lane] = (f.mode & 7) == kVcfMoogH;
}
inline void ladder_unpack(VoiceFilter& f, const LadderLanes& l, int lane) {
    f.last_input = l.last_input[lane];
    f.stage1 = l.stage1[lane];
    f.stage2 = l.stage2[lane];
    f.stage3 = l.stage3[lane];
    f.stage4 = l.stage4[lane];
}

}  // namespace zpm
