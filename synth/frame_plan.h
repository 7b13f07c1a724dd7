// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The frame graph: each control frame's plan (which voices go to the lanes,
// which channels render ahead of the channel order), the channels' effects
// and sends in channel order, the global effects and the mix, with the
// meters and the recovery from frames that came out not finite. Part of the
// synthesizer (synth.h); this is the record it owns there.
#pragma once

#include <cstdint>

#include "format/patch_layout.h"
#include "synth/channel.h"
#include "synth/engine_counts.h"
#include "synth/global_fx.h"
#include "synth/units/compressor.h"
#include "synth/units/dc_filter.h"
#include "synth/units/mod_delay.h"
#include "synth/voice_batch.h"

namespace zpm {

struct SynthInstance;

inline constexpr int kStereoDelayLineLength = 32768;

// A channel's frame as the mix finds it, on a cache line of its own since
// render threads write it frame by frame.
struct alignas(kCacheLine) ChannelFrame {
    float* samples;       // the channel's buffer, or a frame of a batch
    bool has_voice;       // whether the channel sounded in the frame
    // In meter mode 1 a meter is a function of its last frame alone, which
    // stays where samples points until the next frame: it is computed when
    // asked for, not in every frame.
    bool vu_in_buffer;
    float vu[2];
};

struct FrameGraph {
    float global_params[kGlobalParamCount + 1];
    Reverb reverb;
    ModDelay stereo_delay;
    DcFilter output_dc;
    Compressor sum_compressor;
    PostFilters post;
    float stereo_delay_lines[2][kStereoDelayLineLength];
    float chorus_lines[kChannelCount][2][kChorusLineLength];
    // Each channel has its own buffer, so that channels can be rendered on
    // several threads.
    alignas(kCacheLine) float channel_buffers[kChannelCount][2 * kMaxFrameLength];
    float reverb_bus[kMaxFrameLength];
    float delay_bus[kMaxFrameLength];
    float mix_buffer[2 * kMaxFrameLength];
    // Voices rendered ahead of the channels, in lanes: their scratch and the
    // stereo samples each adds into its channel.
    alignas(kCacheLine) float voice_work[kVoiceCount][kMaxFrameLength];
    float voice_work2[kVoiceCount][kMaxFrameLength];
    float voice_out[kVoiceCount][2 * kMaxFrameLength];
    bool voice_ahead[kVoiceCount];
    // The frame's plan: which of its channels depend on nothing but their
    // own voices, and go ahead of the channel order.
    bool channel_ahead[kChannelCount];
    ChannelFrame channel_frame[kChannelCount];
    float aux_a_bus[2 * kMaxFrameLength];
    float aux_b_bus[2 * kMaxFrameLength];
    alignas(kCacheLine) int32_t vu_mode;
    float main_vu[2];
    bool main_vu_in_buffer;
    // Frames in which a channel (0..15) or the mix (16) came out not finite
    // and started again from rest; one counter per channel, so that the
    // render threads never share one.
    uint32_t recoveries[kChannelCount + 1];
};

// The engine's two ways through a frame, each a table of the kernels the one
// orchestration (this file, batch_scheduler, voice_batch, channel) runs:
// the lanes (voices, channels, frames or comb lines eight at a time) and the
// plain path (every unit on its own, one voice, channel or frame at a time;
// kept to check the lanes against and to measure them by). An instance
// chooses one; the bytes are the same.
struct EngineKernels {
    const VoiceKernels* voices;
    const ChainKernels* chain;
    // A channel's frame as the sum of its voices' rows, added in order to 0.
    void (*sum_rows)(const float* const* rows, int count, float* out, int len);
    // The decaying peak meters of count channels' frames.
    void (*peak_meters)(ChannelFrame* const* frames, int count, int n);
    void (*reverb)(Reverb& r, const float* bus, float* mix, int n);
    void (*stereo_delay)(ModDelay& d, const float* input, float* output, int n);
    // Whether every refresh sets every unit from its parameters, as the
    // reference for the refreshes that set only what changed.
    bool set_every_unit;
};
extern const EngineKernels kEngineLanes;
extern const EngineKernels kEnginePlain;

// The record after the instance was zeroed: the channels and the global
// effects attached to their lines and at rest.
void frame_plan_init(SynthInstance& s);
// A voice's parameters and its units' tick for the next frame.
void prepare_voice(SynthInstance& s, int v);
// The frame's parameters of the channels not rendered ahead in a batch.
void frame_prepare(SynthInstance& s);
// Voices side by side, then the effects of the listed channels, which need
// nothing from the others (see frame_plan.cpp).
void render_channels(SynthInstance& s, const int* voices, int voice_count, const int* channels,
                     int channel_count, int n);
// Mixes a frame into mix_buffer: frame is the frame of a batch whose
// channels were rendered ahead, or -1.
void frame_render(SynthInstance& s, int frame);

}  // namespace zpm
