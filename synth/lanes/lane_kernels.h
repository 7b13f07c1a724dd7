// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Voice units that run eight voices at once, one voice per SIMD lane, and the
// oscillators, which run eight samples of one voice at once.
//
// A voice's filters and DC blocker are serial recursions: one voice keeps the
// processor waiting on each result. Eight independent voices side by side do
// the same float operations in the same order per lane, so every lane gives
// exactly the bits the scalar unit gives for that voice. Each lane's signal
// is a row of its own; the kernels turn eight samples of eight rows around
// in registers.
//
// The chorus, the stereo delay and the reverb run eight frames, or eight
// comb lines, at a time.
//
// The kernels exist twice, for SSE (every x86-64) and for AVX2; the choice is
// made at run time and changes only the speed.
#pragma once

#include <cstdint>

#include "synth/engine_counts.h"
#include "synth/global_fx.h"
#include "synth/units/boost.h"
#include "synth/units/dc_filter.h"
#include "synth/units/distortion.h"
#include "synth/units/mod_delay.h"
#include "synth/units/oscillator.h"
#include "synth/units/voice_filter.h"
#include "synth/voice.h"

namespace zpm {

// Each unit lays its state out for the lanes beside itself (SvfLanes and
// LadderLanes in voice_filter.h, NoiseLanes in oscillator.h, VoiceOutLanes
// in voice.h, DcStereoLanes in dc_filter.h, BoostLanes in boost.h), with the
// one pack and unpack between the two.
//
// A kernel call takes up to kDcGroups groups of stereo lanes.
inline constexpr int kDcGroups = 4;

// Decaying peak meters of up to four channels, laid out as DcStereoLanes.
struct PeakMeterLanes {
    float level[kLanes];
};

// The kernels work on rows: lane k reads in[k] and writes out[k], n samples
// each (an output row may be its input row). Every lane's rows must exist;
// lanes without a voice get rows whose results nobody reads. The recursive
// ones take 1 .. kMaxGroups groups of kLanes lanes (state f[g], rows
// g * kLanes + k): independent groups side by side keep the processor's
// pipelines full where one group waits on each result. Past four groups
// the state no longer fits the registers, but one call still costs less
// than a second call for the last few lanes; the state-variable filter,
// which keeps more per group, takes at most kSvfMaxGroups.
inline constexpr int kMaxGroups = 6;
inline constexpr int kSvfMaxGroups = 5;

struct LaneKernels {
    void (*svf)(SvfLanes* f, int groups, const float* const* in, float* const* out, int n);
    void (*ladder)(LadderLanes* f, int groups, const float* const* in, float* const* out, int n);
    // out[k] receives n interleaved stereo frames.
    void (*voice_out)(VoiceOutLanes* v, int groups, const float* const* in, float* const* out, int n);
    void (*noise)(NoiseLanes* o, int groups, float* const* out, int n);
    // In place on kDcChannels interleaved stereo buffers of n frames each
    // per group (1 .. kDcGroups groups; buffers lists every group's in turn).
    void (*dc_stereo)(DcStereoLanes* d, int groups, float* const* buffers, int n);
    // boost_process in place, grouped as dc_stereo.
    void (*boost)(BoostLanes* b, int groups, float* const* buffers, int n);
    // Reads kDcChannels interleaved stereo buffers of n frames each per
    // group, grouped as dc_stereo's.
    void (*peak_meter)(PeakMeterLanes* m, int groups, const float* const* buffers, int n);
    // One oscillator along its frame, kLanes samples at a time, in place on
    // the voice's buffer as osc_render does it. Only Saw/Tri and Pulse with a
    // step of at least 512, Sin and FM; osc_wave_in_blocks says which.
    void (*osc)(Oscillator& o, float* buffer, int n);
    // The overdrive of dist_render_mono (len samples) or dist_render_stereo
    // (len = 2n floats); only for a distortion in that mode.
    void (*overdrive)(const Distortion& d, const float* in, float* out, int len);
    // mod_delay_insert and mod_delay_send, eight frames at a time where the
    // delays are long enough that a block never reads what it writes.
    void (*chorus)(ModDelay& d, float* buffer, int n);
    void (*stereo_delay)(ModDelay& d, const float* input, float* output, int n);
    // reverb_process with both sides' eight combs in the lanes.
    void (*reverb)(Reverb& r, const float* bus, float* mix, int n);
    // out[i] = the sum of rows[0][i] .. rows[count - 1][i], added in that
    // order to 0, for len floats.
    void (*sum_rows)(const float* const* rows, int count, float* out, int len);
};

// The oscillators the block kernel renders: the others (Noise, the
// auxiliary buses, and the very low steps of Saw/Tri and Pulse) run as
// osc_render runs them.
inline bool osc_wave_in_blocks(const Oscillator& o) {
    switch (o.mode & 7) {
    case kOscSawTri: case kOscPulse: return (o.phase_step >> 9) != 0;
    case kOscSin: case kOscFm: return true;
    default: return false;
    }
}

const LaneKernels& lane_kernels_sse();
const LaneKernels& lane_kernels_avx2();
bool lane_kernels_have_avx2();
// AVX2 where the processor has it, else SSE.
const LaneKernels& lane_kernels();

}  // namespace zpm
