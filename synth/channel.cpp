// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/channel.h"

#include "synth/engine_counts.h"
#include "synth/lanes/lane_kernels.h"
#include "synth/numerics.h"

namespace zpm {

namespace {

// Leaves room under full scale when several channels meet in the mix.
constexpr float kSendScale = 0.6f;

// buffer += source * gain on n stereo frames.
void add_scaled_stereo(float* buffer, const float* source, float gain, int n) {
    for (int i = 0; i < 2 * n; ++i) buffer[i] += source[i] * gain;
}

// A mono bus += (L + R) * gain.
void send_mono(float* bus, const float* buffer, float gain, int n) {
    for (int i = 0; i < n; ++i) bus[i] += (buffer[2 * i] + buffer[2 * i + 1]) * gain;
}

}  // namespace

void channel_init(SynthChannel& ch, float* chorus_left, float* chorus_right) {
    dist_init(ch.dist);
    mod_delay_attach(ch.chorus, chorus_left, chorus_right, kChorusLineLength);
    mod_delay_init(ch.chorus);
    compressor_init(ch.compressor);
    dc_init(ch.dc1);
    dc_init(ch.dc2);
}

void channel_clear(SynthChannel& ch) {
    dc_init(ch.dc1);
    dc_init(ch.dc2);
    BassBoost& b = ch.boost;
    for (int side = 0; side < 2; ++side) b.x1[side] = b.x2[side] = b.y1[side] = b.y2[side] = 0.0f;
    dist_init(ch.dist);
    mod_delay_init(ch.chorus);
    compressor_init(ch.compressor);
}

void channel_set_params(SynthChannel& ch, const RateConstants& rc, const float p[kChannelParamCount]) {
    ch.sends.main_gain = p[channel_row(kChanVol)] / 128.0f * kSendScale;
    // The reverb and delay sends follow the channel volume; the aux sends do not.
    ch.sends.reverb_send = p[channel_row(kReverbSend)] / 128.0f * kSendScale * ch.sends.main_gain;
    ch.sends.delay_send = p[channel_row(kDelaySend)] / 128.0f * kSendScale * ch.sends.main_gain;
    ch.sends.aux_a_send = p[channel_row(kAuxASend)] / 128.0f * kSendScale;
    ch.sends.aux_b_send = p[channel_row(kAuxBSend)] / 128.0f * kSendScale;
    ch.aux_a_receive = p[channel_row(kAuxARecv)] / 128.0f;
    ch.aux_b_receive = p[channel_row(kAuxBRecv)] / 128.0f;
    ch.route = to_int(p[channel_row(kFxRoute)]);
    dist_set(ch.dist, rc, p + channel_row(kChanDistMode));
    mod_delay_set(ch.chorus, rc, p + channel_row(kChorusAmount));
    compressor_set(ch.compressor, p + channel_row(kCompMode));
    boost_set(ch.boost, rc, p[channel_row(kBoost)]);
}

void channel_process(SynthChannel& ch, const RateConstants& rc, const ChannelBuses& b, int n) {
    channel_effects(ch, rc, b, n);
    channel_sends(ch.sends, b, n);
}

bool channel_receives_aux(const SynthChannel& ch) {
    return ch.aux_a_receive != 0.0f || ch.aux_b_receive != 0.0f;
}

namespace {

enum class DcStage { First, Second };

DcFilter& dc_of(SynthChannel& ch, DcStage stage) { return stage == DcStage::First ? ch.dc1 : ch.dc2; }

// One DC blocker stage of every channel, four channels to a group of lanes
// and up to kDcGroups groups to a kernel call.
void dc_together(SynthChannel* const* channels, const ChannelBuses* buses, int count, DcStage stage,
                 const RateConstants& rc, int n) {
    constexpr int kGroups = kDcGroups;
    const LaneKernels& kern = lane_kernels();
    float unused[kDcChannels][2 * kMaxFrameLength];
    for (int j = 0; j < count; j += kGroups * kDcChannels) {
        const int c = count - j < kGroups * kDcChannels ? count - j : kGroups * kDcChannels;
        const int groups = (c + kDcChannels - 1) / kDcChannels;
        DcStereoLanes lanes[kGroups] = {};
        for (DcStereoLanes& l : lanes) l.coefficient = rc.dc_coefficient;
        float* bufs[kGroups * kDcChannels];
        for (int k = 0; k < groups * kDcChannels; ++k) {
            DcStereoLanes& l = lanes[k / kDcChannels];
            const int lane = k % kDcChannels;
            if (k < c) {
                dc_pack_stereo(dc_of(*channels[j + k], stage), l, lane);
                bufs[k] = buses[j + k].channel_buffer;
            } else {
                bufs[k] = unused[lane];
            }
        }
        kern.dc_stereo(lanes, groups, bufs, n);
        for (int k = 0; k < c; ++k)
            dc_unpack_stereo(dc_of(*channels[j + k], stage), lanes[k / kDcChannels], k % kDcChannels);
    }
}

// The bass boosts of the channels that have theirs on, grouped as
// dc_together groups them.
void boost_together(SynthChannel* const* channels, const ChannelBuses* buses, int count, int n) {
    SynthChannel* on[kChannelCount];
    float* bufs[kChannelCount];
    int used = 0;
    for (int k = 0; k < count; ++k) {
        if (channels[k]->boost.enabled == 0) continue;
        on[used] = channels[k];
        bufs[used++] = buses[k].channel_buffer;
    }
    const LaneKernels& kern = lane_kernels();
    constexpr int kPerCall = kDcGroups * kDcChannels;
    float unused[kDcChannels][2 * kMaxFrameLength];
    for (int j = 0; j < used; j += kPerCall) {
        const int c = used - j < kPerCall ? used - j : kPerCall;
        const int groups = (c + kDcChannels - 1) / kDcChannels;
        BoostLanes lanes[kDcGroups] = {};
        float* rows[kPerCall];
        for (int k = 0; k < groups * kDcChannels; ++k) {
            rows[k] = k < c ? bufs[j + k] : unused[k % kDcChannels];
            if (k < c) boost_pack(on[j + k]->boost, lanes[k / kDcChannels], k % kDcChannels);
        }
        kern.boost(lanes, groups, rows, n);
        for (int k = 0; k < c; ++k) boost_unpack(on[j + k]->boost, lanes[k / kDcChannels], k % kDcChannels);
    }
}

void dc_one_by_one(SynthChannel* const* channels, const ChannelBuses* buses, int count, DcStage stage,
                   const RateConstants& rc, int n) {
    for (int k = 0; k < count; ++k)
        dc_render_stereo(dc_of(*channels[k], stage), rc.dc_coefficient, buses[k].channel_buffer, n);
}
void boost_one_by_one(SynthChannel* const* channels, const ChannelBuses* buses, int count, int n) {
    for (int k = 0; k < count; ++k) boost_process(channels[k]->boost, buses[k].channel_buffer, n);
}
void dist_plain(Distortion& d, float* buffer, int n) { dist_render_stereo(d, buffer, buffer, n); }
void chorus_lanes(ModDelay& d, float* buffer, int n) { lane_kernels().chorus(d, buffer, n); }
void dist_lanes(Distortion& d, float* buffer, int n) {
    if (d.mode == kDistOverdrive) lane_kernels().overdrive(d, buffer, buffer, 2 * n);
    else dist_render_stereo(d, buffer, buffer, n);
}

}  // namespace

// The stages of the chain that run side by side in the lanes, or channel by
// channel through the units themselves (the plain path): one orchestrator
// over either table, so that the chain is written once.
struct ChainKernels {
    void (*dc)(SynthChannel* const* channels, const ChannelBuses* buses, int count, DcStage stage,
               const RateConstants& rc, int n);
    void (*boost)(SynthChannel* const* channels, const ChannelBuses* buses, int count, int n);
    void (*chorus)(ModDelay& d, float* buffer, int n);
    void (*dist)(Distortion& d, float* buffer, int n);
};

const ChainKernels kChainPlain{dc_one_by_one, boost_one_by_one, mod_delay_insert, dist_plain};
const ChainKernels kChainLanes{dc_together, boost_together, chorus_lanes, dist_lanes};

// The chain cut where the DC blockers and the bass boosts sit: the first
// blocker follows the receives, the compressor and the boost follow it; the
// second blocker follows the distortion on both routes, with the chorus
// before the distortion or after the second blocker. Each channel's units
// run in that order whichever table runs them.
void channel_effects_together(SynthChannel* const* channels, const ChannelBuses* buses, int count,
                              const RateConstants& rc, int n, const ChainKernels& kern) {
    for (int k = 0; k < count; ++k) {
        const SynthChannel& ch = *channels[k];
        float* const buf = buses[k].channel_buffer;
        if (ch.aux_a_receive != 0.0f) add_scaled_stereo(buf, buses[k].aux_a_bus, ch.aux_a_receive, n);
        if (ch.aux_b_receive != 0.0f) add_scaled_stereo(buf, buses[k].aux_b_bus, ch.aux_b_receive, n);
    }
    kern.dc(channels, buses, count, DcStage::First, rc, n);
    for (int k = 0; k < count; ++k) compressor_process(channels[k]->compressor, buses[k].channel_buffer, n);
    kern.boost(channels, buses, count, n);
    for (int k = 0; k < count; ++k) {
        SynthChannel& ch = *channels[k];
        float* const buf = buses[k].channel_buffer;
        if (ch.route != 0) kern.chorus(ch.chorus, buf, n);
        kern.dist(ch.dist, buf, n);
    }
    kern.dc(channels, buses, count, DcStage::Second, rc, n);
    for (int k = 0; k < count; ++k) {
        SynthChannel& ch = *channels[k];
        if (ch.route == 0) kern.chorus(ch.chorus, buses[k].channel_buffer, n);
    }
}

void channel_effects(SynthChannel& ch, const RateConstants& rc, const ChannelBuses& b, int n) {
    SynthChannel* const one = &ch;
    channel_effects_together(&one, &b, 1, rc, n, kChainPlain);
}

void channel_sends(const ChannelSends& ch, const ChannelBuses& b, int n) {
    const float* const buf = b.channel_buffer;
    if (ch.reverb_send != 0.0f) send_mono(b.reverb_bus, buf, ch.reverb_send, n);
    if (ch.delay_send != 0.0f) send_mono(b.delay_bus, buf, ch.delay_send, n);
    if (ch.aux_a_send != 0.0f) add_scaled_stereo(b.aux_a_bus, buf, ch.aux_a_send, n);
    if (ch.aux_b_send != 0.0f) add_scaled_stereo(b.aux_b_bus, buf, ch.aux_b_send, n);
    add_scaled_stereo(b.mix_buffer, buf, ch.main_gain, n);
}

}  // namespace zpm
