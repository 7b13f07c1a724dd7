// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Voice filter and DC blocker: settling values, family switching, stride.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/rate_constants.h"
#include "synth/units/dc_filter.h"
#include "synth/units/voice_filter.h"

namespace zpm {
namespace {

RateConstants rate(int hz = 44100) { return rate_constants_for(hz); }

VoiceFilter make_filter(float mode, float cutoff, float reso, int hz = 44100) {
    VoiceFilter f{};
    vcf_init(f);
    const float params[3] = {mode, cutoff, reso};
    vcf_set(f, rate(hz), params);
    return f;
}

// Feeds a constant for many samples and returns the last output.
float settle(VoiceFilter& f, float input, int samples = 20000) {
    std::vector<float> buf(samples, input);
    vcf_render(f, buf.data(), buf.data(), samples);
    return buf.back();
}

struct SettleCase {
    const char* name;
    float mode, cutoff, reso, input, expected, tolerance;
};

TEST(VoiceFilter, ConstantInputSettlesAtKnownValues) {
    const SettleCase cases[] = {
        // The guard values leave band at eps / (2F), which pulls low just
        // below the input.
        {"low_cutoff64", kVcfLow, 64, 0, 1.0f, 0.99994f, 0.000005f},
        {"high_cutoff64", kVcfHigh, 64, 0, 1.0f, 0.0f, 0.0001f},
        {"all_cutoff64", kVcfAll, 64, 0, 1.0f, 1.0f, 0.0001f},
        {"notch_cutoff64", kVcfNotch, 64, 0, 1.0f, 1.0f, 0.0001f},
        {"band_cutoff64", kVcfBand, 64, 0, 1.0f, 0.0f, 0.0001f},
        // The cubic clip on the last stage compresses loud low signals.
        {"moogl_quiet", kVcfMoogL, 64, 0, 0.1f, 0.095f, 0.001f},
        {"moogl_loud", kVcfMoogL, 64, 0, 1.0f, 0.44f, 0.005f},
        {"moogh_quiet", kVcfMoogH, 64, 0, 0.1f, 0.1f - 0.095f, 0.001f},
        {"moogh_loud", kVcfMoogH, 64, 0, 1.0f, 1.0f - 0.44f, 0.005f},
    };
    for (const auto& c : cases) {
        VoiceFilter f = make_filter(c.mode, c.cutoff, c.reso);
        EXPECT_NEAR(settle(f, c.input), c.expected, c.tolerance) << c.name;
    }
}

TEST(VoiceFilter, LowPassPassesLowAndStopsHighFrequencies) {
    // Cutoff 64 is F = 1/32: about 220 Hz for the two-iteration filter.
    auto amplitude = [](float hz) {
        VoiceFilter f = make_filter(kVcfLow, 64, 0);
        std::vector<float> buf(44100);
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / 44100.0f);
        vcf_render(f, buf.data(), buf.data(), static_cast<int>(buf.size()));
        float peak = 0.0f;
        for (size_t i = buf.size() / 2; i < buf.size(); ++i) peak = std::max(peak, std::fabs(buf[i]));
        return peak;
    };
    EXPECT_NEAR(amplitude(20.0f), 1.0f, 0.02f);
    EXPECT_LT(amplitude(5000.0f), 0.01f);
}

TEST(VoiceFilter, OffWithSameBufferLeavesItUnchanged) {
    VoiceFilter f = make_filter(kVcfOff, 64, 64);
    std::vector<float> buf = {0.5f, -0.25f, 1.0f, 3.0f};
    const std::vector<float> before = buf;
    vcf_render(f, buf.data(), buf.data(), 4);
    EXPECT_EQ(buf, before);
}

TEST(VoiceFilter, OffCopiesToAnotherBuffer) {
    VoiceFilter f = make_filter(kVcfOff, 64, 64);
    const float in[3] = {0.5f, -0.25f, 1.0f};
    float out[3] = {};
    vcf_render(f, in, out, 3);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[2], 1.0f);
}

TEST(VoiceFilter, SwitchingFamiliesKeepsTheOtherFamilysState) {
    VoiceFilter f = make_filter(kVcfLow, 64, 0);
    settle(f, 1.0f, 2000);
    const float low = f.low, band = f.band;
    const float ladder[3] = {kVcfMoogL, 64, 0};
    vcf_set(f, rate(), ladder);
    settle(f, 0.5f, 500);
    EXPECT_EQ(f.low, low);
    EXPECT_EQ(f.band, band);
    const float back[3] = {kVcfLow, 100, 30};
    vcf_set(f, rate(), back);
    EXPECT_EQ(f.low, low);
    EXPECT_NE(f.stage4, 0.0f);  // the ladder kept its state too
}

TEST(VoiceFilter, StrideTwoTouchesOnlyOneSide) {
    VoiceFilter f = make_filter(kVcfLow, 30, 20);
    f.stride = 2;
    std::vector<float> buf(64);
    for (int i = 0; i < 32; ++i) {
        buf[2 * i] = 7.0f;
        buf[2 * i + 1] = 1.0f;
    }
    vcf_render(f, buf.data() + 1, buf.data() + 1, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(buf[2 * i], 7.0f);
        EXPECT_NE(buf[2 * i + 1], 1.0f);
    }
}

TEST(VoiceFilter, FullResonanceStaysBounded) {
    for (float mode : {float(kVcfLow), float(kVcfMoogL)}) {
        VoiceFilter f = make_filter(mode, 128, 128);
        std::vector<float> buf(20000);
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = (i / 50) % 2 ? 1.0f : -1.0f;
        vcf_render(f, buf.data(), buf.data(), static_cast<int>(buf.size()));
        for (float x : buf) ASSERT_TRUE(std::isfinite(x)) << mode;
    }
}

TEST(VoiceFilter, LoudInputCannotRunTheLadderAway) {
    // A hot square wave into a ladder near full resonance: the clipped last
    // stage grows past the clip's turning point and, unguarded, reaches
    // infinity within a few hundred samples and NaN for good after it. The
    // ladder now starts again from rest instead; a moderate input keeps
    // every bit it had.
    struct Case {
        float mode, cutoff, reso, level;
    };
    const Case cases[] = {{kVcfMoogL, 64, 128, 4.0f}, {kVcfMoogH, 64, 128, 4.0f},
                          {kVcfMoogL, 128, 120, 8.0f}, {kVcfMoogL, 10, 127, 16.0f},
                          {kVcfMoogH, 100, 100, 64.0f}};
    for (const Case& c : cases) {
        VoiceFilter f = make_filter(c.mode, c.cutoff, c.reso);
        std::vector<float> buf(20000);
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = (i / 50) % 2 ? c.level : -c.level;
        vcf_render(f, buf.data(), buf.data(), static_cast<int>(buf.size()));
        for (float x : buf) ASSERT_LE(std::fabs(x), 1024.0f + c.level) << c.mode << " " << c.cutoff;
        for (float s : {f.stage1, f.stage2, f.stage3, f.stage4}) ASSERT_TRUE(std::isfinite(s));
    }
}

TEST(VoiceFilter, CutoffFollowsTheSampleRate) {
    VoiceFilter a = make_filter(kVcfLow, 64, 0, 44100);
    VoiceFilter b = make_filter(kVcfLow, 64, 0, 88200);
    EXPECT_FLOAT_EQ(a.freq, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(b.freq, 1.0f / 64.0f);
}

TEST(DcFilter, StepDecaysByTheCoefficient) {
    const RateConstants rc = rate();
    EXPECT_NEAR(rc.dc_coefficient, 0.9971429f, 1e-7f);
    DcFilter dc;
    dc_init(dc);
    std::vector<float> buf(200, 1.0f);
    dc_render_mono(dc, rc.dc_coefficient, buf.data(), 200);
    double expected = 1.0;
    for (int i = 0; i < 200; ++i) {
        EXPECT_NEAR(buf[i], expected, 1e-5) << i;
        expected *= rc.dc_coefficient;
    }
}

TEST(DcFilter, TailIsQuantisedByTheGuardAndNeverDenormal) {
    // Adding and removing 2^-18 leaves only multiples of 2^-41: a decaying
    // tail ends on a tiny fixed value instead of sliding into denormals.
    const RateConstants rc = rate();
    DcFilter dc;
    dc_init(dc);
    std::vector<float> buf(100000, 0.0f);
    buf[0] = 1.0f;
    dc_render_mono(dc, rc.dc_coefficient, buf.data(), static_cast<int>(buf.size()));
    for (size_t i = 50000; i < buf.size(); ++i) {
        ASSERT_LT(std::fabs(buf[i]), 1e-9f);
        const float steps = buf[i] / std::ldexp(1.0f, -41);
        ASSERT_EQ(steps, std::round(steps)) << i;
    }
}

TEST(DcFilter, StereoSidesKeepTheirOwnState) {
    const RateConstants rc = rate();
    DcFilter stereo, left, right;
    dc_init(stereo);
    dc_init(left);
    dc_init(right);
    std::vector<float> inter(40), l(20), r(20);
    for (int i = 0; i < 20; ++i) {
        l[i] = inter[2 * i] = 0.3f + 0.01f * i;
        r[i] = inter[2 * i + 1] = -0.7f;
    }
    dc_render_stereo(stereo, rc.dc_coefficient, inter.data(), 20);
    dc_render_mono(left, rc.dc_coefficient, l.data(), 20);
    dc_render_mono(right, rc.dc_coefficient, r.data(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(inter[2 * i], l[i]);
        EXPECT_EQ(inter[2 * i + 1], r[i]);
    }
}

}  // namespace
}  // namespace zpm
