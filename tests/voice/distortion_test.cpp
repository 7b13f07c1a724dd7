// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Distortion unit: the overdrive curve, clip, crusher, decimator and the
// stereo forms of the filter modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/rate_constants.h"
#include "synth/units/distortion.h"

namespace zpm {
namespace {

// Rate constants for 44100 Hz, built fresh for each call.
RateConstants rate() {
    RateConstants rc{};
    rate_constants_init(rc, 44100);
    return rc;
}

// The parameters are {mode, input gain, param 1, param 2}. dist_init runs before dist_set.
Distortion make_dist(float mode, float in_gain, float p1, float p2) {
    Distortion d{};
    dist_init(d);
    const float params[4] = {mode, in_gain, p1, p2};
    dist_set(d, rate(), params);
    return d;
}

// Runs one sample through the mono path.
float shape(Distortion& d, float x) {
    float out;
    dist_render_mono(d, &x, &out, 1);
    return out;
}

// Below |2| the approximation stays within 2e-5 of std::atan.
TEST(FastAtan, FollowsTheArctangentBelowTwo) {
    for (float v = -1.999f; v < 2.0f; v += 0.001f)
        ASSERT_NEAR(fast_atan(v), std::atan(v), 2e-5) << v;
}

// From 2 on, the curve steps down (1.107 to 1.093), peaks near 3, then falls towards 0. Odd
// symmetry must hold exactly.
TEST(FastAtan, FoldsBackFromTwoOn) {
    struct Case { float v, expected, tolerance; };
    const Case cases[] = {
        {1.0f, 0.785398f, 2e-5f},
        {1.9999f, 1.107f, 0.001f},  // last value of the reflected form
        {2.0f, 1.093f, 0.001f},     // the step down at 2
        {3.0f, 1.163f, 0.001f},     // near the peak
        {5.0f, 1.04f, 0.005f},
        {10.0f, 0.67f, 0.005f},
        {61.0f, 0.12f, 0.005f},
        {100.0f, 0.07f, 0.005f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(fast_atan(c.v), c.expected, c.tolerance) << c.v;
        EXPECT_EQ(fast_atan(-c.v), -fast_atan(c.v)) << c.v;
    }
    EXPECT_GT(fast_atan(3.0f), fast_atan(2.5f));
    EXPECT_GT(fast_atan(3.0f), fast_atan(3.5f));
}

TEST(FastAtan, HugeValuesFoldToASignedZeroNotNaN) {
    // The form falls towards 0 as 7.4 / v. Past about 4e9 its quartic
    // overflows and the quotient is that 0; past about 9e12 the numerator
    // overflows too, where infinity over infinity once gave NaN.
    const float cases[] = {1e9f, 5e9f, 1e12f, 1e13f, 1e20f, 3e38f,
                           std::numeric_limits<float>::infinity()};
    // Each huge input gives a finite, non-negative value below 1e-8, and its negative gives a
    // result with the sign bit set.
    for (float v : cases) {
        EXPECT_TRUE(std::isfinite(fast_atan(v))) << v;
        EXPECT_LT(fast_atan(v), 1e-8f) << v;
        EXPECT_GE(fast_atan(v), 0.0f) << v;
        EXPECT_TRUE(std::signbit(fast_atan(-v))) << v;
    }
}

TEST(FastAtan, HalfPiIsAFloatInTheReflectedForm) {
    // Only the four coefficients are doubles: pi/2 minus the quotient is a
    // float subtraction, which sets the last bit here.
    EXPECT_EQ(fast_atan(1.0f), 0x1.921f3ep-1f);
    EXPECT_EQ(fast_atan(-1.0f), -0x1.921f3ep-1f);
}

TEST(Distortion, OverdriveAtUnityGain) {
    // Input gain 32 is gain 1, and param 1 = 100 scales by 100 / 128. The curve is divided by
    // atan(1), so input 1 gives exactly that scale.
    Distortion d = make_dist(kDistOverdrive, 32, 100, 64);
    EXPECT_NEAR(shape(d, 1.0f), 100.0f / 128.0f, 1e-5f);
    EXPECT_NEAR(shape(d, 0.5f), 0.4636476f / 0.7853982f * 100.0f / 128.0f, 1e-4f);
    EXPECT_NEAR(shape(d, -1.0f), -100.0f / 128.0f, 1e-5f);
}

TEST(Distortion, OverdriveAtGainFourNormalisesByTheExactArctangent) {
    // Input gain 64 is gain 4, and param 1 = 128 is scale 1. Input 1 drives fast_atan(4) ≈ 1.123,
    // divided by the exact atan(4). Input 0.25 drives atan(1).
    Distortion d = make_dist(kDistOverdrive, 64, 128, 64);
    EXPECT_FLOAT_EQ(d.gain, 4.0f);
    const float scale = 1.0f / std::atan(4.0f);
    EXPECT_NEAR(shape(d, 1.0f), 1.123f * scale, 0.001f);
    EXPECT_NEAR(shape(d, 0.25f), 0.785398f * scale, 1e-4f);
}

TEST(Distortion, OverdriveOffsetFromParam2) {
    // Offset = (param 2 - 64) / 64, so 96 gives 0.5. Input 0 then shapes atan(0.5) / atan(1).
    Distortion d = make_dist(kDistOverdrive, 32, 128, 96);
    EXPECT_FLOAT_EQ(d.offset, 0.5f);
    EXPECT_NEAR(shape(d, 0.0f), std::atan(0.5f) / std::atan(1.0f), 1e-4f);
}

TEST(Distortion, InputGainLaw) {
    struct Case { float in_gain, gain; };
    // Gain = 2^((in - 32) / 16): 0 gives 0.25, 48 gives 2, and 127 gives 2^5.94 ≈ 61.
    for (const Case c : {Case{32, 1.0f}, Case{0, 0.25f}, Case{48, 2.0f}, Case{127, 61.0f}})
        EXPECT_NEAR(make_dist(kDistOverdrive, c.in_gain, 64, 64).gain, c.gain, c.gain * 0.01f);
}

TEST(Distortion, ClipWithOffset) {
    Distortion d = make_dist(kDistClip, 32, 64, 96);  // offset 0.5, scale 0.5
    struct Case { float in, out; };
    // Clip adds the offset, limits to [-1, 1], then scales by 0.5. 0.2 becomes 0.7 * 0.5 = 0.35,
    // and -3 becomes -2.5, limited to -1, which gives -0.5.
    for (const Case c : {Case{0.6f, 0.5f}, Case{2.0f, 0.5f}, Case{0.2f, 0.35f}, Case{-1.0f, -0.25f},
                         Case{-3.0f, -0.5f}})
        EXPECT_FLOAT_EQ(shape(d, c.in), c.out) << c.in;
}

TEST(Distortion, CrushAtFullResolutionRoundsToSixteenBits) {
    Distortion d = make_dist(kDistCrush, 32, 0, 0);
    struct Case { float in, out; };
    // Steps are 1/32768. 3/65536 is 1.5 steps and rounds to 2; -5/65536 is -2.5 steps and rounds
    // to -2.
    const Case cases[] = {
        {0.5f, 0.5f},
        {1.0f, 32767.0f / 32768.0f},     // the top code stays symmetric
        {-1.0f, -32767.0f / 32768.0f},
        {1.0f / 65536.0f, 0.0f},         // half a step rounds to even
        {3.0f / 65536.0f, 2.0f / 32768.0f},
        {-5.0f / 65536.0f, -2.0f / 32768.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(d, c.in), c.out) << c.in;
}

TEST(Distortion, CrushCoarsestStepLeavesThreeLevels) {
    Distortion d = make_dist(kDistCrush, 32, 127, 0);
    // The coarsest step leaves only 0 and ±32513/32768.
    const float top = 32513.0f / 32768.0f;
    struct Case { float in, out; };
    for (const Case c : {Case{1.0f, top}, Case{0.6f, top}, Case{0.4f, 0.0f}, Case{-0.45f, 0.0f},
                         Case{-1.0f, -top}})
        EXPECT_EQ(shape(d, c.in), c.out) << c.in;
}

TEST(Distortion, CrushParam2FlipsBitsNineUp) {
    // Param 2 = 1 flips bit 9: code 0 becomes 512. Param 2 = 64 flips bit 15: 0.5 (code 16384)
    // becomes 49152 / 32768 = 1.5.
    Distortion one = make_dist(kDistCrush, 32, 0, 1);
    EXPECT_EQ(shape(one, 0.0f), 512.0f / 32768.0f);
    Distortion high = make_dist(kDistCrush, 32, 0, 64);  // flips bit 15
    EXPECT_EQ(shape(high, 0.5f), 1.5f);
}

// The input ramp never repeats a value, so each output change is a new sample taken.
int count_changes(Distortion& d, int samples) {
    std::vector<float> in(samples), out(samples);
    for (int i = 0; i < samples; ++i) in[i] = static_cast<float>(i + 1);
    dist_render_mono(d, in.data(), out.data(), samples);
    int changes = 0;
    for (int i = 1; i < samples; ++i) changes += out[i] != out[i - 1];
    return changes;
}

TEST(Distortion, DecimatorRate) {
    Distortion slow = make_dist(kDistDecimate, 32, 0, 0);
    EXPECT_EQ(count_changes(slow, 10240), 10);  // once every 1024 samples
    Distortion fast = make_dist(kDistDecimate, 32, 127, 0);
    const int changes = count_changes(fast, 10000);
    // 2^-0.078 ≈ 0.947 takes per sample gives about 9470 changes in 10000.
    EXPECT_GT(changes, 9300);  // 2^-0.078 of a cycle per sample
    EXPECT_LT(changes, 9600);
}

TEST(Distortion, DecimatorOutputsTheSampleItTakes) {
    Distortion d = make_dist(kDistDecimate, 32, 128 * 0.9f, 0);
    // The counter is 16 short of wrapping, so the first step carries. Out[0] must be that same
    // input sample, not the previous hold.
    d.dec_counter = 0xFFFFFFF0u;  // carries on the first sample
    const float in[2] = {0.25f, 0.75f};
    float out[2];
    dist_render_mono(d, in, out, 2);
    EXPECT_EQ(out[0], 0.25f);
}

TEST(Distortion, DecimatorAtParam128Freezes) {
    Distortion d = make_dist(kDistDecimate, 32, 128, 0);
    // A zero step never carries, so the held value never changes.
    EXPECT_EQ(d.dec_step, 0u);
    EXPECT_EQ(count_changes(d, 5000), 0);
}

TEST(Distortion, SwitchingAwayFromDecimatorAndBackResumes) {
    Distortion d = make_dist(kDistDecimate, 32, 20, 0);
    count_changes(d, 3000);
    const uint32_t counter = d.dec_counter;
    const float held = d.held_left;
    const float od[4] = {kDistOverdrive, 40, 90, 64};
    // The decimator's counter and held value must survive a switch to overdrive and back.
    dist_set(d, rate(), od);
    count_changes(d, 100);
    const float dec[4] = {kDistDecimate, 32, 20, 0};
    dist_set(d, rate(), dec);
    EXPECT_EQ(d.dec_counter, counter);
    EXPECT_EQ(d.held_left, held);
}

TEST(Distortion, StereoDecimatorTakesBothSidesTogether) {
    Distortion d = make_dist(kDistDecimate, 32, 64, 0);
    std::vector<float> buf(2 * 500);
    for (int i = 0; i < 500; ++i) {
        buf[2 * i] = static_cast<float>(i);
        buf[2 * i + 1] = static_cast<float>(-i);
    }
    // Both sides are taken at the same instant, so right stays exactly -left.
    dist_render_stereo(d, buf.data(), buf.data(), 500);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(buf[2 * i + 1], -buf[2 * i]);
}

TEST(Distortion, StereoFilterModesRunEachSideOnItsOwn) {
    // In each filter mode, the interleaved result must equal two separate mono instances, one per
    // side.
    for (float mode : {float(kDistLowPass), float(kDistHighPass), float(kDistAllPass)}) {
        Distortion stereo = make_dist(mode, 32, 50, 70);
        Distortion left = make_dist(mode, 32, 50, 70);
        Distortion right = make_dist(mode, 32, 50, 70);
        std::vector<float> inter(2 * 256), l(256), r(256);
        for (int i = 0; i < 256; ++i) {
            l[i] = inter[2 * i] = std::sin(0.05f * i);
            r[i] = inter[2 * i + 1] = (i % 40) < 20 ? 0.5f : -0.5f;
        }
        dist_render_stereo(stereo, inter.data(), inter.data(), 256);
        dist_render_mono(left, l.data(), l.data(), 256);
        dist_render_mono(right, r.data(), r.data(), 256);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(inter[2 * i], l[i]) << mode << " " << i;
            ASSERT_EQ(inter[2 * i + 1], r[i]) << mode << " " << i;
        }
    }
}

TEST(Distortion, StereoMoogLowRunsBothSidesThroughOneLadder) {
    Distortion d = make_dist(kDistMoogLow, 32, 60, 40);
    std::vector<float> buf(2 * 128);
    // Equal inputs on both sides still give differing outputs, because the sides share one ladder.
    for (int i = 0; i < 128; ++i) buf[2 * i] = buf[2 * i + 1] = std::sin(0.1f * i);
    dist_render_stereo(d, buf.data(), buf.data(), 128);
    int differing = 0;
    for (int i = 0; i < 128; ++i) differing += buf[2 * i] != buf[2 * i + 1];
    EXPECT_GT(differing, 100);
    EXPECT_EQ(d.filter_right.stage4, 0.0f);  // the right instance is not used
}

TEST(Distortion, OffPassesTheSignal) {
    // Off leaves samples unchanged, even at input gain 100.
    Distortion d = make_dist(kDistOff, 100, 10, 10);
    std::vector<float> buf = {0.1f, -0.9f, 2.5f, 0.0f};
    const std::vector<float> before = buf;
    dist_render_stereo(d, buf.data(), buf.data(), 2);
    EXPECT_EQ(buf, before);
}

}  // namespace
}  // namespace zpm
