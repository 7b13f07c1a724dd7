// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/frame_plan.h"

#include <cmath>
#include <cstring>

#include "synth/lanes/lane_kernels.h"
#include "synth/numerics.h"
#include "synth/synth.h"
#include "synth/units/peak_meter.h"
#include "synth/voice_batch.h"

namespace zpm {

void frame_plan_init(SynthInstance& s) {
    FrameGraph& f = s.frame;
    for (int c = 0; c < kChannelCount; ++c) {
        f.channel_frame[c].samples = f.channel_buffers[c];
        channel_init(s.channels[c], f.chorus_lines[c][0], f.chorus_lines[c][1]);
    }
    mod_delay_attach(f.stereo_delay, f.stereo_delay_lines[0], f.stereo_delay_lines[1], kStereoDelayLineLength);
    mod_delay_init(f.stereo_delay);
    compressor_init(f.sum_compressor);
    dc_init(f.output_dc);
}

void synth_vu_update(float vu[2], int32_t mode, const float* buffer, int n) {
    if (mode == 0) {
        float l = vu[0], r = vu[1];
        for (int i = 0; i < n; ++i) {
            l = peak_meter_step(std::fabs(buffer[2 * i]), l);
            r = peak_meter_step(std::fabs(buffer[2 * i + 1]), r);
        }
        vu[0] = l;
        vu[1] = r;
    } else {
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < n; ++i) {
            l += buffer[2 * i] * buffer[2 * i];
            r += buffer[2 * i + 1] * buffer[2 * i + 1];
        }
        vu[0] = l / static_cast<float>(n);
        vu[1] = r / static_cast<float>(n);
    }
}

void prepare_voice(SynthInstance& s, int v) {
    refresh_voice_params(s, v);
    voice_tick(s.voices[v], s.rc);
    if (s.voices[v].amp_eg.state == kEnvOff) free_voice(s, v);
}

// The frame's parameters of the channels not rendered ahead in a batch.
void frame_prepare(SynthInstance& s) {
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.batch.voice_part[v] < 0 && s.alloc.voice_channel[v] >= 0) prepare_voice(s, v);
    for (int c = 0; c < kChannelCount; ++c)
        if (!s.batch.channel_batched[c]) refresh_channel_params(s, c);
    if (!s.batch.channel_batched[kSpeechChannel]) speech_frame(s.speech);
}

namespace {

ChannelBuses channel_buses(SynthInstance& s, float* samples) {
    return {samples, s.frame.mix_buffer, s.frame.reverb_bus, s.frame.delay_bus, s.frame.aux_a_bus, s.frame.aux_b_bus};
}

// Adds a voice rendered ahead into its channel.
void add_voice(const SynthInstance& s, int v, float* channel, int n) {
    const float* add = s.frame.voice_out[v];
    for (int i = 0; i < 2 * n; ++i) channel[i] += add[i];
}

void sum_rows_plain(const float* const* rows, int count, float* out, int len) {
    for (int i = 0; i < len; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < count; ++k) sum += rows[k][i];
        out[i] = sum;
    }
}
void sum_rows_lanes(const float* const* rows, int count, float* out, int len) {
    lane_kernels().sum_rows(rows, count, out, len);
}

// A channel's frame as the sum of its voices rendered ahead, added in the
// order given to a frame of zeros, as add_voice would: a block of samples
// takes every voice before it is stored, so the frame is written once.
void sum_voices(const SynthInstance& s, const int* voices, int count, float* channel, int n) {
    const float* rows[kVoiceCount];
    for (int k = 0; k < count; ++k) rows[k] = s.frame.voice_out[voices[k]];
    s.kernels->sum_rows(rows, count, channel, 2 * n);
}

// A value that is not finite sticks in every recursive state it reaches, and
// once summed into the mix it silences every channel for good. No finite
// song comes here: a damaged one loses the frame of the channel that went
// wrong, whose effects, voices and speech filter start again from rest.
void recover_channel(SynthInstance& s, int c, float* buf, int n, const int* voices, int voice_count) {
    for (int k = 0; k < voice_count; ++k)
        if (s.alloc.voice_channel[voices[k]] == c) voice_clear_signal(s.voices[voices[k]]);
    channel_clear(s.channels[c]);
    forget_channel_params(s, c);   // the clear resets parameters too
    if (c == kSpeechChannel) speech_clear_filter(s.speech);
    std::memset(buf, 0, sizeof(float) * 2 * n);
    ++s.frame.recoveries[c];
}

// The same for the global effects, which have only the mix to go on.
void recover_mix(SynthInstance& s, int n) {
    reverb_clear(s.frame.reverb);
    mod_delay_init(s.frame.stereo_delay);
    dc_init(s.frame.output_dc);
    post_filters_clear(s.frame.post);
    compressor_init(s.frame.sum_compressor);
    compressor_set(s.frame.sum_compressor, s.frame.global_params + kSumCompMode);
    std::memset(s.frame.mix_buffer, 0, sizeof(float) * 2 * n);
    ++s.frame.recoveries[kChannelCount];
}

// Decaying peak meters one channel at a time, and four channels at a time
// in lanes.
void peak_meters_plain(ChannelFrame* const* frames, int count, int n) {
    for (int k = 0; k < count; ++k) synth_vu_update(frames[k]->vu, 0, frames[k]->samples, n);
}
void peak_meters_lanes(ChannelFrame* const* frames, int count, int n) {
    const LaneKernels& kern = lane_kernels();
    constexpr int kPerCall = kDcGroups * kDcChannels;
    for (int j = 0; j < count; j += kPerCall) {
        const int used = count - j < kPerCall ? count - j : kPerCall;
        const int groups = (used + kDcChannels - 1) / kDcChannels;
        PeakMeterLanes lanes[kDcGroups]{};
        const float* bufs[kPerCall];
        for (int k = 0; k < groups * kDcChannels; ++k) {
            const ChannelFrame& f = *frames[j + (k < used ? k : 0)];
            bufs[k] = f.samples;
            lanes[k / kDcChannels].level[2 * (k % kDcChannels)] = f.vu[0];
            lanes[k / kDcChannels].level[2 * (k % kDcChannels) + 1] = f.vu[1];
        }
        kern.peak_meter(lanes, groups, bufs, n);
        for (int k = 0; k < used; ++k) {
            ChannelFrame& f = *frames[j + k];
            f.vu[0] = lanes[k / kDcChannels].level[2 * (k % kDcChannels)];
            f.vu[1] = lanes[k / kDcChannels].level[2 * (k % kDcChannels) + 1];
        }
    }
}

void reverb_lanes(Reverb& r, const float* bus, float* mix, int n) { lane_kernels().reverb(r, bus, mix, n); }
void stereo_delay_lanes(ModDelay& d, const float* input, float* output, int n) {
    lane_kernels().stereo_delay(d, input, output, n);
}

}  // namespace

const EngineKernels kEngineLanes{&kVoiceLanes,   &kChainLanes,       sum_rows_lanes, peak_meters_lanes,
                                 reverb_lanes,   stereo_delay_lanes, false};
const EngineKernels kEnginePlain{&kVoicePlain,   &kChainPlain,       sum_rows_plain, peak_meters_plain,
                                 reverb_process, mod_delay_send,     true};

namespace {

// The meters of channels whose frames passed their check.
void meter_channels(SynthInstance& s, const int* channels, int count, int n) {
    if (s.frame.vu_mode != 0) {
        for (int k = 0; k < count; ++k) s.frame.channel_frame[channels[k]].vu_in_buffer = true;
        return;
    }
    ChannelFrame* frames[kChannelCount];
    for (int k = 0; k < count; ++k) {
        frames[k] = &s.frame.channel_frame[channels[k]];
        frames[k]->vu_in_buffer = false;
    }
    s.kernels->peak_meters(frames, count, n);
}

// A channel's frame after its effects: the finiteness check, then the meter.
void check_channel(SynthInstance& s, int c, float* buf, int n, const int* voices, int voice_count) {
    if (!all_finite(buf, 2 * n)) recover_channel(s, c, buf, n, voices, voice_count);
    s.frame.channel_frame[c].vu_in_buffer = s.frame.vu_mode != 0;
    if (s.frame.vu_mode == 0) synth_vu_update(s.frame.channel_frame[c].vu, s.frame.vu_mode, buf, n);
}

// Which voices render ahead of the channel order, and which channels (of
// those not rendered in a batch) can go with them.
void plan_frame(SynthInstance& s) {
    int voices[kChannelCount] = {};
    // A batch's channels belong to their threads until it is mixed.
    for (int c = 0; c < kChannelCount; ++c)
        s.frame.channel_ahead[c] = !s.batch.channel_batched[c] && !channel_receives_aux(s.channels[c]);
    for (int v = 0; v < kVoiceCount; ++v) {
        s.frame.voice_ahead[v] = false;
        if (s.batch.voice_part[v] >= 0) continue;
        const int c = s.alloc.voice_channel[v];
        if (c < 0) continue;
        s.frame.voice_ahead[v] = !voice_reads_aux_buses(s.voices[v]);
        ++voices[c];
        if (!s.frame.voice_ahead[v]) s.frame.channel_ahead[c] = false;
    }
    for (int c = 0; c < kChannelCount; ++c)
        if (!s.batch.channel_batched[c]) s.frame.channel_frame[c].has_voice = voices[c] > 0;
}

}  // namespace

// Voices side by side, then the effects of the listed channels, which need
// nothing from the others: one part of a batch, or a frame's channels that
// can go ahead of the channel order. Every voice of a listed channel is in
// the list; a listed channel without voices renders nothing, and its meter
// falls to 0.
void render_channels(SynthInstance& s, const int* voices, int voice_count, const int* channels,
                     int channel_count, int n) {
    BatchVoice batch[kVoiceCount];
    int count = 0;
    // Each channel's voices, in the order listed.
    int own[kChannelCount][kVoiceCount];
    int channel_voices[kChannelCount] = {};
    for (int k = 0; k < voice_count; ++k) {
        const int v = voices[k];
        const int c = s.alloc.voice_channel[v];
        if (c < 0) continue;
        own[c][channel_voices[c]++] = v;
        batch[count++] = {&s.voices[v], s.frame.voice_work[v], s.frame.voice_work2[v], s.frame.voice_out[v]};
    }
    voice_render_batch(batch, count, s.rc, n, *s.kernels->voices);

    int sounding[kChannelCount];
    int sounding_count = 0;
    for (int k = 0; k < channel_count; ++k) {
        const int c = channels[k];
        s.frame.channel_frame[c].has_voice = channel_voices[c] > 0;
        if (channel_voices[c] == 0) {
            s.frame.channel_frame[c].vu[0] = s.frame.channel_frame[c].vu[1] = 0.0f;
            s.frame.channel_frame[c].vu_in_buffer = false;
            continue;
        }
        sounding[sounding_count++] = c;
        float* buf = s.frame.channel_frame[c].samples;
        sum_voices(s, own[c], channel_voices[c], buf, n);
        if (c == kSpeechChannel) speech_render(s.speech, buf, n);
    }
    SynthChannel* units[kChannelCount];
    ChannelBuses buses[kChannelCount];
    for (int k = 0; k < sounding_count; ++k) {
        units[k] = &s.channels[sounding[k]];
        buses[k] = channel_buses(s, s.frame.channel_frame[sounding[k]].samples);
    }
    channel_effects_together(units, buses, sounding_count, s.rc, n, *s.kernels->chain);
    for (int k = 0; k < sounding_count; ++k) {
        const int c = sounding[k];
        float* buf = s.frame.channel_frame[c].samples;
        if (!all_finite(buf, 2 * n)) recover_channel(s, c, buf, n, voices, voice_count);
    }
    meter_channels(s, sounding, sounding_count, n);
}

namespace {

// The frame's voices in lanes, and the effects of its channels that can go
// ahead of the channel order.
void render_ahead(SynthInstance& s, int n) {
    int voices[kVoiceCount];
    int voice_count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.frame.voice_ahead[v]) voices[voice_count++] = v;
    int channels[kChannelCount];
    int channel_count = 0;
    for (int c = 0; c < kChannelCount; ++c)
        if (s.frame.channel_ahead[c] && s.frame.channel_frame[c].has_voice) channels[channel_count++] = c;
    render_channels(s, voices, voice_count, channels, channel_count, n);
}

}  // namespace

// Mixes a frame: frame is the frame of a batch whose channels were rendered
// ahead, or -1.
void frame_render(SynthInstance& s, int frame) {
    const int n = s.rc.frame_length;
    std::memset(s.frame.mix_buffer, 0, sizeof(float) * 2 * n);
    std::memset(s.frame.reverb_bus, 0, sizeof(float) * n);
    std::memset(s.frame.delay_bus, 0, sizeof(float) * n);
    std::memset(s.frame.aux_a_bus, 0, sizeof(float) * 2 * n);
    std::memset(s.frame.aux_b_bus, 0, sizeof(float) * 2 * n);

    plan_frame(s);
    render_ahead(s, n);
    // The voices not rendered in a batch, which the threads of a batch leave
    // alone.
    int own[kVoiceCount];
    int own_count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (s.batch.voice_part[v] < 0) own[own_count++] = v;

    // The rest in channel order: channels that hear the auxiliary buses (or
    // have voices that do), and every channel's sends.
    for (int c = 0; c < kChannelCount; ++c) {
        if (s.batch.channel_batched[c]) {
            // What the batch left for this frame; the channel's own record
            // may already be frames further on.
            const ChannelAhead& ahead = s.batch.ahead[c];
            if (!ahead.has_voice[frame]) continue;
            channel_sends(ahead.sends[frame], channel_buses(s, s.batch.channel_rows[frame][c]), n);
            continue;
        }
        if (!s.frame.channel_frame[c].has_voice) {
            s.frame.channel_frame[c].vu[0] = s.frame.channel_frame[c].vu[1] = 0.0f;
            s.frame.channel_frame[c].vu_in_buffer = false;
            continue;
        }
        const ChannelBuses buses = channel_buses(s, s.frame.channel_frame[c].samples);
        if (!s.frame.channel_ahead[c]) {
            float* buf = s.frame.channel_frame[c].samples;
            std::memset(buf, 0, sizeof(float) * 2 * n);
            // The voices not rendered ahead (those that hear the buses),
            // side by side now that the channels before this one have sent
            // into them; then every voice of the channel added in its order.
            BatchVoice batch[kVoiceCount];
            int count = 0;
            for (int k = 0; k < own_count; ++k) {
                const int v = own[k];
                if (s.alloc.voice_channel[v] == c && !s.frame.voice_ahead[v])
                    batch[count++] = {&s.voices[v], s.frame.voice_work[v], s.frame.voice_work2[v],
                                      s.frame.voice_out[v]};
            }
            if (count > 0)
                voice_render_batch(batch, count, s.rc, n, *s.kernels->voices,
                                   {s.frame.aux_a_bus, s.frame.aux_b_bus});
            for (int k = 0; k < own_count; ++k)
                if (s.alloc.voice_channel[own[k]] == c) add_voice(s, own[k], buf, n);
            if (c == kSpeechChannel) speech_render(s.speech, buf, n);
            SynthChannel* const one = &s.channels[c];
            channel_effects_together(&one, &buses, 1, s.rc, n, *s.kernels->chain);
            check_channel(s, c, buf, n, own, own_count);
        }
        channel_sends(s.channels[c].sends, buses, n);
    }
    s.kernels->reverb(s.frame.reverb, s.frame.reverb_bus, s.frame.mix_buffer, n);
    s.kernels->stereo_delay(s.frame.stereo_delay, s.frame.delay_bus, s.frame.mix_buffer, n);
    output_filters_process(s.frame.output_dc, s.rc.dc_coefficient, s.frame.post, s.frame.mix_buffer, n);
    compressor_process(s.frame.sum_compressor, s.frame.mix_buffer, n);
    if (!all_finite(s.frame.mix_buffer, 2 * n)) recover_mix(s, n);
    s.frame.main_vu_in_buffer = s.frame.vu_mode != 0;
    if (s.frame.vu_mode == 0) synth_vu_update(s.frame.main_vu, s.frame.vu_mode, s.frame.mix_buffer, n);
}

void synth_get_channel_vu(const SynthInstance& s, int channel, float* left, float* right) {
    float vu[2] = {s.frame.channel_frame[channel].vu[0], s.frame.channel_frame[channel].vu[1]};
    const ChannelFrame& f = s.frame.channel_frame[channel];
    if (f.vu_in_buffer) synth_vu_update(vu, 1, f.samples, s.rc.frame_length);
    *left = vu[0];
    *right = vu[1];
}

void synth_get_main_vu(const SynthInstance& s, float* left, float* right) {
    float vu[2] = {s.frame.main_vu[0], s.frame.main_vu[1]};
    if (s.frame.main_vu_in_buffer) synth_vu_update(vu, 1, s.frame.mix_buffer, s.rc.frame_length);
    *left = vu[0];
    *right = vu[1];
}

uint32_t synth_recoveries(const SynthInstance& s) {
    uint32_t total = 0;
    for (uint32_t r : s.frame.recoveries) total += r;
    return total;
}

}  // namespace zpm
