// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Modulated delay: impulse delays per side (the left side one sample
// shorter), the wet/dry/feedback gains, the triangle sweep and its phase
// offset, and the skip at zero wet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/rate_constants.h"
#include "synth/units/mod_delay.h"

namespace zpm {
namespace {

RateConstants rate(int hz = 44100) { return rate_constants_for(hz); }

struct Lines {
    explicit Lines(int length) : left(length), right(length) {}
    std::vector<float> left, right;
};

// params: Amount/Volume, FeedBk, Delay L, Delay R, M. Rate, M.Depth, M.Phase.
ModDelay make_delay(Lines& lines, const std::vector<float>& params, int hz = 44100) {
    ModDelay d{};
    mod_delay_attach(d, lines.left.data(), lines.right.data(), static_cast<int32_t>(lines.left.size()));
    mod_delay_init(d);
    mod_delay_set(d, rate(hz), params.data());
    return d;
}

// Index of the largest magnitude of one side of an interleaved buffer, from
// frame `from` on.
int peak_index(const std::vector<float>& buf, int side, int from) {
    int best = from;
    for (int i = from; 2 * i + side < static_cast<int>(buf.size()); ++i)
        if (std::fabs(buf[2 * i + side]) > std::fabs(buf[2 * best + side])) best = i;
    return best;
}

// Chorus in place, in frames of 128 like the channel.
void run_insert(ModDelay& d, std::vector<float>& buf) {
    const int frames = static_cast<int>(buf.size() / 2);
    for (int i = 0; i < frames; i += 128) mod_delay_insert(d, buf.data() + 2 * i, std::min(128, frames - i));
}

struct DelayCase {
    const char* name;
    float delay_left, delay_right;
    int expected_left, expected_right;
};

TEST(Chorus, UnmodulatedImpulseDelaysPerSide) {
    const DelayCase cases[] = {
        {"one_step", 1, 1, 7, 8},
        {"uneven", 3, 10, 23, 80},
        {"longest", 127, 127, 1015, 1016},
    };
    for (const auto& c : cases) {
        Lines lines(2048);
        // Amount 0: wet -1, dry 0, so only the inverted delayed signal is heard.
        ModDelay d = make_delay(lines, {0, 64, c.delay_left, c.delay_right, 64, 0, 64});
        EXPECT_EQ(d.wet, -1.0f);
        EXPECT_EQ(d.dry, 0.0f);
        std::vector<float> buf(2 * 1280, 0.0f);
        buf[0] = buf[1] = 1.0f;
        run_insert(d, buf);
        const int l = peak_index(buf, 0, 0), r = peak_index(buf, 1, 0);
        EXPECT_EQ(l, c.expected_left) << c.name;
        EXPECT_EQ(r, c.expected_right) << c.name;
        EXPECT_NEAR(buf[2 * l], -1.0f, 1e-5f) << c.name;
        EXPECT_NEAR(buf[2 * r + 1], -1.0f, 1e-5f) << c.name;
    }
}

TEST(Chorus, GainsFromAmountAndFeedback) {
    struct GainCase {
        const char* name;
        float amount, feedback;
        float dry, wet;          // expected
        float first_echo, second_echo;
    };
    const GainCase cases[] = {
        {"half_wet", 96, 64, 0.5f, 0.5f, 0.5f, 0.0f},
        {"full_wet_inverted", 0, 64, 0.0f, -1.0f, -1.0f, 0.0f},
        {"feedback_half", 127, 96, 1.0f / 64.0f, 63.0f / 64.0f, 63.0f / 64.0f, 63.0f / 128.0f},
        {"feedback_negative", 127, 0, 1.0f / 64.0f, 63.0f / 64.0f, 63.0f / 64.0f, -63.0f / 64.0f},
    };
    for (const auto& c : cases) {
        Lines lines(2048);
        ModDelay d = make_delay(lines, {c.amount, c.feedback, 4, 4, 64, 0, 64});
        EXPECT_EQ(d.dry, c.dry) << c.name;
        EXPECT_EQ(d.wet, c.wet) << c.name;
        std::vector<float> buf(2 * 256, 0.0f);
        buf[1] = 1.0f;  // right side, delay 32
        run_insert(d, buf);
        EXPECT_NEAR(buf[1], c.dry, 1e-5f) << c.name;
        EXPECT_NEAR(buf[2 * 32 + 1], c.first_echo, 1e-5f) << c.name;
        EXPECT_NEAR(buf[2 * 64 + 1], c.second_echo, 1e-5f) << c.name;
    }
}

TEST(Chorus, ZeroWetIsSkippedEntirely) {
    Lines lines(2048);
    ModDelay d = make_delay(lines, {127, 64, 4, 4, 100, 50, 64});
    std::vector<float> warm(2 * 128, 0.25f);
    run_insert(d, warm);
    const float* p = lines.left.data();
    const std::vector<float> left_before(p, p + 2048);
    const uint32_t phase = d.phase;
    const int32_t w = d.write_pos;
    const float params[7] = {64, 64, 4, 4, 100, 50, 64};
    mod_delay_set(d, rate(), params);
    std::vector<float> buf(2 * 128);
    for (int i = 0; i < 256; ++i) buf[i] = 0.001f * i;
    const std::vector<float> in = buf;
    mod_delay_insert(d, buf.data(), 128);
    EXPECT_EQ(buf, in);
    EXPECT_EQ(d.phase, phase);
    EXPECT_EQ(d.write_pos, w);
    EXPECT_EQ(lines.left, left_before);
}

// A rising ramp makes the read value tell the delay: the output of wet -1 is
// minus the ramp value that many samples back.
TEST(Chorus, TriangleSweepAndPhaseOffset) {
    struct SweepCase {
        const char* name;
        float phase_param;
        bool opposite;   // half a cycle apart
    };
    const SweepCase cases[] = {{"in_phase", 64, false}, {"half_cycle", 0, true}, {"half_cycle_up", 128, true}};
    for (const auto& c : cases) {
        Lines lines(2048);
        const float depth_param = 64;   // 512 samples
        ModDelay d = make_delay(lines, {0, 64, 20, 20, 127, depth_param, c.phase_param});
        EXPECT_EQ(d.depth, 512);
        const int frames = 3 * 4096;
        std::vector<float> buf(2 * frames);
        for (int i = 0; i < frames; ++i) buf[2 * i] = buf[2 * i + 1] = static_cast<float>(i);
        run_insert(d, buf);
        const double period = 4294967296.0 / d.phase_step;
        double min_r = 1e9, max_r = -1e9, worst_pair = 0.0;
        for (int i = 2048; i < frames; ++i) {
            const double delay_r = i + buf[2 * i + 1];
            const double delay_l = i + buf[2 * i];
            min_r = std::min(min_r, delay_r);
            max_r = std::max(max_r, delay_r);
            // The left side reads one slot later, i.e. one sample less delay.
            const double mod_r = delay_r - 160.0, mod_l = delay_l + 1.0 - 160.0;
            const double expected = c.opposite ? 512.0 - mod_r : mod_r;
            worst_pair = std::max(worst_pair, std::fabs(mod_l - expected));
        }
        EXPECT_LT(period, 4096.0) << c.name;
        EXPECT_NEAR(min_r, 160.0, 0.5) << c.name;
        EXPECT_NEAR(max_r, 160.0 + 512.0, 0.5) << c.name;
        EXPECT_LT(worst_pair, 1.0) << c.name;
    }
}

TEST(StereoDelay, ImpulseFromMonoBus) {
    Lines lines(32768);
    // "M.Depth" 0, "FeedBk" 64, "Delay L" and "Delay R" 1, "Volume" 127.
    ModDelay d = make_delay(lines, {127, 64, 1, 1, 0, 0, 64});
    const int frames = 512;
    std::vector<float> bus(frames, 0.0f), mix(2 * frames, 0.0f);
    bus[0] = 1.0f;
    for (int i = 0; i < frames; i += 128) mod_delay_send(d, bus.data() + i, mix.data() + 2 * i, 128);
    EXPECT_EQ(peak_index(mix, 0, 0), 247);
    EXPECT_EQ(peak_index(mix, 1, 0), 248);
    EXPECT_NEAR(mix[2 * 247], 63.0f / 64.0f, 1e-5f);
    EXPECT_NEAR(mix[2 * 248 + 1], 63.0f / 64.0f, 1e-5f);
    // No dry signal: the impulse itself does not reach the mix.
    EXPECT_NEAR(mix[0], 0.0f, 1e-5f);
    EXPECT_NEAR(mix[1], 0.0f, 1e-5f);
}

TEST(StereoDelay, AddsIntoTheMixAndSkipsAtVolume64) {
    Lines lines(32768);
    ModDelay d = make_delay(lines, {0, 64, 2, 3, 0, 0, 64});
    std::vector<float> bus(128, 0.0f), mix(256, 0.5f);
    bus[0] = 1.0f;
    mod_delay_send(d, bus.data(), mix.data(), 128);
    // 496 and 744 samples later the inverted echo arrives on top of the mix.
    for (int i = 128; i < 1024; i += 128) {
        std::vector<float> silent(128, 0.0f);
        std::vector<float> out(256, 0.5f);
        mod_delay_send(d, silent.data(), out.data(), 128);
        for (int k = 0; k < 128; ++k) {
            const int t = i + k;
            const float el = t == 495 ? -0.5f : 0.5f, er = t == 744 ? -0.5f : 0.5f;
            EXPECT_NEAR(out[2 * k], el, 1e-5f) << t;
            EXPECT_NEAR(out[2 * k + 1], er, 1e-5f) << t;
        }
    }
    const std::vector<float> right_before = lines.right;
    const float params[7] = {64, 64, 2, 3, 0, 0, 64};
    mod_delay_set(d, rate(), params);
    const uint32_t phase = d.phase;
    std::vector<float> out(256, 0.5f);
    mod_delay_send(d, bus.data(), out.data(), 128);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.5f; }));
    EXPECT_EQ(d.phase, phase);
    EXPECT_EQ(lines.right, right_before);
}

TEST(ModDelay, RateAndDepthConversions) {
    struct ConvCase {
        float rate, depth, phase;
        int hz;
        uint32_t step;
        int32_t depth_samples;
        uint32_t offset;
    };
    // The step at "M. Rate" 128 is 1973915.5 at 44100 Hz (about 20.27 Hz);
    // each 12.8 steps of the parameter halve it.
    const ConvCase cases[] = {
        {128, 128, 64, 44100, 1973916u, 1023, 0u},
        {0, 0, 0, 44100, 1928u, 0, 0x80000000u},
        {64, 64, 96, 44100, 61685u, 512, 0x40000000u},
        {128, 127, 32, 88200, 986958u, 1015, 0xC0000000u},
    };
    for (const auto& c : cases) {
        Lines lines(2048);
        ModDelay d = make_delay(lines, {127, 64, 1, 1, c.rate, c.depth, c.phase}, c.hz);
        EXPECT_EQ(d.phase_step, c.step) << c.rate;
        EXPECT_EQ(d.depth, c.depth_samples) << c.depth;
        EXPECT_EQ(d.phase_offset, c.offset) << c.phase;
    }
}

}  // namespace
}  // namespace zpm
