// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A channel's effect chain after its voices: auxiliary receives, DC filter,
// compressor, bass boost, distortion and chorus in the FXRoute order, then the
// sends to the mix, the reverb, the delay and the auxiliary buses.
#pragma once

#include <cstdint>

#include "format/patch_layout.h"
#include "synth/rate_constants.h"
#include "synth/units/boost.h"
#include "synth/units/compressor.h"
#include "synth/units/dc_filter.h"
#include "synth/units/distortion.h"
#include "synth/units/mod_delay.h"

namespace zpm {

inline constexpr int kChorusLineLength = 2048;

// The gains of a channel's sends, set with its parameters.
struct ChannelSends {
    float main_gain;
    float reverb_send, delay_send;
    float aux_a_send, aux_b_send;
};

struct alignas(64) SynthChannel {   // a cache line of its own: channels render on several threads
    ChannelSends sends;
    float aux_a_receive, aux_b_receive;
    int32_t route;         // 0 distortion before chorus, else chorus first
    DcFilter dc1;
    BassBoost boost;
    Distortion dist;
    DcFilter dc2;
    ModDelay chorus;
    Compressor compressor;
};

// The instance's buffers a channel works on and sends into.
struct ChannelBuses {
    float* channel_buffer;   // interleaved stereo, processed in place
    float* mix_buffer;       // interleaved stereo
    float* reverb_bus;       // mono
    float* delay_bus;        // mono
    float* aux_a_bus;        // interleaved stereo
    float* aux_b_bus;
};

// Zeroed channel: attaches the chorus lines and initialises the units.
// The parameters (patch parameters 59..87, after modulation) are applied once
// per frame, whether or not the channel has voices; the effects run only for
// a channel with voices, so a silent channel keeps all its effect state.
void channel_init(SynthChannel& ch, float* chorus_left, float* chorus_right);
void channel_set_params(SynthChannel& ch, const RateConstants& rc, const float params[kChannelParamCount]);
void channel_process(SynthChannel& ch, const RateConstants& rc, const ChannelBuses& buses, int n);
// channel_process in two steps: the effects on the channel buffer (reading
// the auxiliary buses only when the channel receives from them), then the
// sends into the shared buses, which must follow the channel order.
void channel_effects(SynthChannel& ch, const RateConstants& rc, const ChannelBuses& buses, int n);
void channel_sends(const ChannelSends& sends, const ChannelBuses& buses, int n);
// The stages of the chain: the lanes' (the DC blockers and bass boosts of up
// to sixteen channels at a time side by side, the chorus and overdrive in
// the lane kernels) and the plain path's (each unit on its own).
struct ChainKernels;
extern const ChainKernels kChainLanes;
extern const ChainKernels kChainPlain;
// channel_effects of count channels, each channel's units in the same order
// with the same results whichever stages run them. buses[k] belongs to
// channels[k].
void channel_effects_together(SynthChannel* const* channels, const ChannelBuses* buses, int count,
                              const RateConstants& rc, int n, const ChainKernels& kern);
// Every effect state to rest (filters, boost, distortion, chorus lines,
// compressor detector); the parameters come back with the next frame's
// channel_set_params.
void channel_clear(SynthChannel& ch);
// True when the channel's effects read the auxiliary buses.
bool channel_receives_aux(const SynthChannel& ch);

}  // namespace zpm
