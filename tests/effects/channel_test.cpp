// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A channel's chain and sends: the send gains (with and without the channel
// volume), the auxiliary buses, the two FXRoute orders, and the skips that
// leave state alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "synth/channel.h"
#include "synth/rate_constants.h"

namespace zpm {
namespace {

// Every buffer below is sized from this frame length (stereo ones interleave left and right, so
// they hold 2 * kFrame floats), and process() always hands the channel exactly one frame.
constexpr int kFrame = 128;

// Channel parameters by name (patch parameters 59..87).
enum : int {
    // Zero-based indices into Params in patch order: 29 names for patch parameters 59..87, so
    // kChanVol is parameter 59 and kOutGain is parameter 87.
    kChanVol, kAuxARecv, kAuxBRecv, kAuxASend, kAuxBSend, kReverb, kDelay, kFxRoute, kBoost,
    kDistMode, kDistGain, kDistP1, kDistP2,
    kAmount, kFeedBk, kDelayL, kDelayR, kRate, kDepth, kPhase,
    kCompMode, kCouple, kAutoGain, kLkAhead, kThreshd, kRatio, kAttack, kRelease, kOutGain,
};

using Params = std::array<float, kChannelParamCount>;

// Every effect off, full channel volume, no sends.
Params dry_params() {
    // Value-initialised, so every parameter not set below is 0: all sends and receives, FxRoute,
    // Boost and DistMode.
    Params p{};
    p[kChanVol] = 127;
    p[kDistGain] = 32;
    p[kAmount] = 64;
    p[kFeedBk] = 64;
    p[kDelayL] = p[kDelayR] = 1;
    p[kPhase] = 64;
    // Mode 0 is the compressor's Off mode; IdleEffectsKeepTheirState relies on it, on Amount 64
    // and on Boost 0 leaving those units untouched.
    p[kCompMode] = 0;
    p[kOutGain] = 64;
    return p;
}

// A channel with its own chorus lines and the buses it sends into.
struct Rig {
    // Members are initialised in declaration order before the constructor body runs, so the chorus
    // vectors already exist when channel_init takes their data pointers; the Rig owns those lines
    // for the channel's whole life.
    RateConstants rc{};
    SynthChannel ch{};
    std::vector<float> chorus_left = std::vector<float>(kChorusLineLength);
    std::vector<float> chorus_right = std::vector<float>(kChorusLineLength);
    std::vector<float> channel = std::vector<float>(2 * kFrame);
    std::vector<float> mix = std::vector<float>(2 * kFrame);
    // The reverb and delay buses are mono (kFrame floats); the mix and aux buses are stereo.
    std::vector<float> reverb = std::vector<float>(kFrame);
    std::vector<float> delay = std::vector<float>(kFrame);
    std::vector<float> aux_a = std::vector<float>(2 * kFrame);
    std::vector<float> aux_b = std::vector<float>(2 * kFrame);

    // channel_set_params takes the rate constants, so rate_constants_init must come first, and
    // channel_init must run before the parameters are set.
    explicit Rig(const Params& p) {
        rate_constants_init(rc, 44100);
        channel_init(ch, chorus_left.data(), chorus_right.data());
        channel_set_params(ch, rc, p.data());
    }
    void fill_input(float scale = 1.0f) {
        for (int i = 0; i < kFrame; ++i) {
            // Left and right get different shapes and levels, so a swapped or shared channel shows
            // up in the comparisons.
            channel[2 * i] = scale * 0.5f * std::sin(0.05f * i);
            channel[2 * i + 1] = scale * 0.3f * std::cos(0.07f * i);
        }
    }
    void process() {
        // Pointer order: the channel's own buffer, then mix, reverb, delay, aux A, aux B.
        const ChannelBuses b{channel.data(), mix.data(), reverb.data(), delay.data(),
                             aux_a.data(), aux_b.data()};
        channel_process(ch, rc, b, kFrame);
    }
};

// Exact float comparison: the skip tests need bit-for-bit unchanged values.
bool all_equal(const std::vector<float>& v, float x) {
    return std::all_of(v.begin(), v.end(), [x](float y) { return y == x; });
}

struct SendCase {
    const char* name;
    float chan_vol, reverb, delay, aux_a, aux_b;
};

TEST(ChannelSends, GainsAndBuses) {
    // For example "all_sends": main = 100 / 128 * 0.6 = 0.46875, and the reverb send is 64 / 128 *
    // 0.6 * main = 0.140625. The aux sends leave out main, so "chanvol_zero_keeps_aux_only" still
    // feeds both aux buses.
    const SendCase cases[] = {
        {"all_sends", 100, 64, 32, 127, 16},
        {"chanvol_zero_keeps_aux_only", 0, 127, 127, 64, 64},
        {"reverb_zero", 127, 0, 50, 0, 0},
        {"everything_zero", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Params p = dry_params();
        p[kChanVol] = c.chan_vol;
        p[kReverb] = c.reverb;
        p[kDelay] = c.delay;
        p[kAuxASend] = c.aux_a;
        p[kAuxBSend] = c.aux_b;
        auto rig = std::make_unique<Rig>(p);
        // EXPECT_EQ is exact, so each expected gain repeats the code's order of float operations.
        const float main = c.chan_vol / 128.0f * 0.6f;
        EXPECT_EQ(rig->ch.sends.main_gain, main) << c.name;
        EXPECT_EQ(rig->ch.sends.reverb_send, c.reverb / 128.0f * 0.6f * main) << c.name;
        EXPECT_EQ(rig->ch.sends.delay_send, c.delay / 128.0f * 0.6f * main) << c.name;
        EXPECT_EQ(rig->ch.sends.aux_a_send, c.aux_a / 128.0f * 0.6f) << c.name;
        EXPECT_EQ(rig->ch.sends.aux_b_send, c.aux_b / 128.0f * 0.6f) << c.name;

        // Buses hold what other channels sent; a zero send must leave them be.
        std::fill(rig->reverb.begin(), rig->reverb.end(), 0.125f);
        std::fill(rig->delay.begin(), rig->delay.end(), 0.125f);
        std::fill(rig->aux_a.begin(), rig->aux_a.end(), 0.125f);
        std::fill(rig->aux_b.begin(), rig->aux_b.end(), 0.125f);
        std::fill(rig->mix.begin(), rig->mix.end(), 0.125f);
        rig->fill_input();
        rig->process();
        const auto& out = rig->channel;   // the processed signal, without the main gain
        for (int i = 0; i < kFrame; ++i) {
            const float mono = out[2 * i] + out[2 * i + 1];
            // Reverb and delay take the left plus right sum. A zero send must leave the bus at
            // exactly 0.125, so the expectation does not add mono * 0.
            const float r = rig->ch.sends.reverb_send != 0.0f ? 0.125f + mono * rig->ch.sends.reverb_send : 0.125f;
            const float d = rig->ch.sends.delay_send != 0.0f ? 0.125f + mono * rig->ch.sends.delay_send : 0.125f;
            ASSERT_EQ(rig->reverb[i], r) << c.name << " " << i;
            ASSERT_EQ(rig->delay[i], d) << c.name << " " << i;
        }
        for (int i = 0; i < 2 * kFrame; ++i) {
            const float a = rig->ch.sends.aux_a_send != 0.0f ? 0.125f + out[i] * rig->ch.sends.aux_a_send : 0.125f;
            const float b = rig->ch.sends.aux_b_send != 0.0f ? 0.125f + out[i] * rig->ch.sends.aux_b_send : 0.125f;
            ASSERT_EQ(rig->aux_a[i], a) << c.name << " " << i;
            ASSERT_EQ(rig->aux_b[i], b) << c.name << " " << i;
            // The mix gets out * main even when main is 0, which gives 0.125 + 0.
            ASSERT_EQ(rig->mix[i], 0.125f + out[i] * main) << c.name << " " << i;
        }
        // With ChanVol 0, main is 0, and that zeroes the reverb and delay sends whatever their own
        // settings.
        if (c.chan_vol == 0) {
            EXPECT_TRUE(all_equal(rig->reverb, 0.125f)) << c.name;
            EXPECT_TRUE(all_equal(rig->delay, 0.125f)) << c.name;
        }
    }
}

TEST(ChannelSends, AuxReceiveAddsBusBeforeTheChain) {
    Params p = dry_params();
    // A receive value v scales its bus by v / 128.
    p[kAuxARecv] = 64;   // 0.5
    p[kAuxBRecv] = 32;   // 0.25
    auto with = std::make_unique<Rig>(p);
    auto without = std::make_unique<Rig>(dry_params());
    for (Rig* r : {with.get(), without.get()}) {
        for (int i = 0; i < 2 * kFrame; ++i) {
            r->aux_a[i] = 0.2f * std::sin(0.03f * i);
            r->aux_b[i] = 0.1f;
        }
        r->fill_input();
    }
    // What the receiving channel hears is its input plus the scaled buses.
    for (int i = 0; i < 2 * kFrame; ++i)
        without->channel[i] = (without->channel[i] + without->aux_a[i] * 0.5f) + without->aux_b[i] * 0.25f;
    with->process();
    without->process();
    EXPECT_EQ(with->channel, without->channel);
    EXPECT_EQ(with->mix, without->mix);
}

// The route decides whether the chorus sits before or after the distortion
// and its DC filter; with a clipping distortion the two orders differ.
TEST(ChannelChain, FxRouteOrders) {
    // Holds the final frame of each route for the closing comparison.
    std::vector<float> last[2];
    for (float route : {0.0f, 1.0f}) {
        Params p = dry_params();
        p[kFxRoute] = route;
        p[kDistMode] = 2;    // Clip
        p[kDistGain] = 64;   // x4
        p[kDistP1] = 100;
        p[kDistP2] = 64;
        p[kAmount] = 96;     // half wet
        p[kDelayL] = 2;
        p[kDelayR] = 3;
        p[kDepth] = 10;
        p[kRate] = 90;
        p[kBoost] = 40;
        p[kCompMode] = 1;    // Peak
        p[kCouple] = 1;
        p[kLkAhead] = 2;
        p[kThreshd] = 90;
        p[kRatio] = 64;
        p[kAttack] = 10;
        p[kRelease] = 40;
        auto rig = std::make_unique<Rig>(p);

        // The same units by hand, in the documented order.
        auto ref = std::make_unique<Rig>(p);
        for (int frame = 0; frame < 24; ++frame) {
            // The input level rises from 1.0 to 3.3 over the 24 frames, so the clip and the
            // compressor are driven harder as the run goes on.
            rig->fill_input(1.0f + frame * 0.1f);
            ref->fill_input(1.0f + frame * 0.1f);
            rig->process();
            float* b = ref->channel.data();
            SynthChannel& c = ref->ch;
            // Both routes share dc1, compressor, boost. Route 0 then runs distortion, dc2, chorus;
            // route 1 runs chorus, distortion, dc2.
            dc_render_stereo(c.dc1, ref->rc.dc_coefficient, b, kFrame);
            compressor_process(c.compressor, b, kFrame);
            boost_process(c.boost, b, kFrame);
            if (route == 0.0f) {
                dist_render_stereo(c.dist, b, b, kFrame);
                dc_render_stereo(c.dc2, ref->rc.dc_coefficient, b, kFrame);
                mod_delay_insert(c.chorus, b, kFrame);
            } else {
                mod_delay_insert(c.chorus, b, kFrame);
                dist_render_stereo(c.dist, b, b, kFrame);
                dc_render_stereo(c.dc2, ref->rc.dc_coefficient, b, kFrame);
            }
            // Checked every frame, so a difference in unit order or in state carried between
            // frames fails at the first frame where it appears.
            ASSERT_EQ(rig->channel, ref->channel) << "route " << route << " frame " << frame;
        }
        last[route == 0.0f ? 0 : 1] = rig->channel;
    }
    // If both routes gave the same output, the test could not tell the two orders apart.
    EXPECT_NE(last[0], last[1]);
}

// Chorus with zero wet, boost 0 and compressor Off leave their states alone
// while the channel runs.
TEST(ChannelChain, IdleEffectsKeepTheirState) {
    Params p = dry_params();
    auto rig = std::make_unique<Rig>(p);
    // Nonzero planted values, so any update by an idle unit would show.
    rig->ch.chorus.phase = 12345u;
    rig->ch.compressor.gain_left = 0.5f;
    rig->ch.boost.y1[0] = 0.25f;
    for (int k = 0; k < 4; ++k) {
        rig->fill_input();
        rig->process();
    }
    EXPECT_EQ(rig->ch.chorus.phase, 12345u);
    // A write position still at 0 and an all-zero line mean nothing was written into the chorus
    // delay lines.
    EXPECT_EQ(rig->ch.chorus.write_pos, 0);
    EXPECT_TRUE(std::all_of(rig->chorus_left.begin(), rig->chorus_left.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(rig->ch.compressor.gain_left, 0.5f);
    EXPECT_EQ(rig->ch.compressor.look_ahead_pos, 0);
    EXPECT_EQ(rig->ch.boost.y1[0], 0.25f);
}

}  // namespace
}  // namespace zpm
