// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Compressor: the look-ahead delay, steady gains of the peak and RMS
// detectors, attack and release, the mode-change reset, the Off mode, and
// the root of a running RMS sum that rounding left below zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/units/compressor.h"

namespace zpm {
namespace {

struct Settings {
    float mode = 1, couple = 0, auto_gain = 0, look_ahead = 0;
    float threshold = 64, ratio = 64, attack = 0, release = 0, out_gain = 64;
};

// The compressor record is large (about 110 KB): keep it off the stack.
std::unique_ptr<Compressor> make_compressor(const Settings& s) {
    auto c = std::make_unique<Compressor>();
    *c = Compressor{};
    compressor_init(*c);
    const float p[9] = {s.mode, s.couple, s.auto_gain, s.look_ahead, s.threshold,
                        s.ratio, s.attack, s.release, s.out_gain};
    compressor_set(*c, p);
    return c;
}

// In frames of 128, as the frame loop runs it.
void run(Compressor& c, std::vector<float>& buf) {
    const int frames = static_cast<int>(buf.size() / 2);
    for (int i = 0; i < frames; i += 128) compressor_process(c, buf.data() + 2 * i, std::min(128, frames - i));
}

// Ratio 0 keeps the target at 1, so the compressor is a pure delay of
// look-ahead length + 1 samples, at the input level (AutoGain off).
TEST(Compressor, LookAheadDelaysByLengthPlusOne) {
    struct Case {
        const char* name;
        float mode, couple, look_ahead;
        int expected_delay;
    };
    const Case cases[] = {
        {"peak_mono_0", 1, 0, 0, 1},
        {"peak_mono_10", 1, 0, 10, 442},
        {"rms_stereo_10", 2, 1, 10, 442},
        {"sum_longest", 1, 1, 127, 5602},
        // Bytes above 127 come from damaged files: the line's length is the limit.
        {"beyond_the_line", 1, 1, 255, 5700},
    };
    for (const auto& c : cases) {
        Settings s;
        s.mode = c.mode;
        s.couple = c.couple;
        s.look_ahead = c.look_ahead;
        s.ratio = 0;
        auto comp = make_compressor(s);
        std::vector<float> buf(2 * 6144, 0.0f);
        ASSERT_LE(comp->look_ahead_length, kCompressorLookAheadFrames - 1) << c.name;
        buf[0] = 0.5f;
        buf[1] = -0.25f;
        run(*comp, buf);
        for (int i = 0; i < 6144; ++i) {
            const float el = i == c.expected_delay ? 0.5f : 0.0f;
            const float er = i == c.expected_delay ? -0.25f : 0.0f;
            ASSERT_NEAR(buf[2 * i], el, 1e-6f) << c.name << " at " << i;
            ASSERT_NEAR(buf[2 * i + 1], er, 1e-6f) << c.name << " at " << i;
        }
    }
}

// A steady signal above the threshold settles at the gain
// 1 / ((level - 1) * ratio + 1); "Threshd" 64 puts the threshold at 0.25.
TEST(Compressor, SteadyGainOfEachDetector) {
    struct Case {
        const char* name;
        float mode, couple, auto_gain, ratio;
        float left_amp, right_amp;   // constant (peak) or sine amplitude (RMS)
        bool sine;
        float expected_left, expected_right;   // output amplitude
    };
    auto gain = [](float level, float ratio) { return level < 1.0f ? 1.0f : 1.0f / ((level - 1.0f) * ratio + 1.0f); };
    // Peak mono: level (1 + 0.5) / 2 / 0.25 = 3, ratio 0.5: gain 0.5.
    // Peak stereo: levels 4 and 2. RMS of a sine of amplitude a is a / sqrt 2.
    const float rms1 = 1.0f / std::sqrt(2.0f) / 0.25f;
    const Case cases[] = {
        {"peak_mono", 1, 0, 0, 64, 1.0f, 0.5f, false, 1.0f * gain(3, 0.5f), 0.5f * gain(3, 0.5f)},
        {"peak_mono_autogain", 1, 0, 1, 64, 1.0f, 0.5f, false, 4.0f * gain(3, 0.5f), 2.0f * gain(3, 0.5f)},
        {"peak_stereo", 1, 1, 0, 64, 1.0f, 0.5f, false, 1.0f * gain(4, 0.5f), 0.5f * gain(2, 0.5f)},
        {"peak_stereo_full_ratio", 1, 1, 0, 128, 1.0f, 0.5f, false, 0.25f, 0.25f},
        {"rms_stereo", 2, 1, 0, 64, 1.0f, 0.2f, true, 1.0f * gain(rms1, 0.5f), 0.2f},
        {"rms_mono", 2, 0, 0, 64, 1.0f, 1.0f, true, gain(rms1, 0.5f), gain(rms1, 0.5f)},
    };
    for (const auto& c : cases) {
        Settings s;
        s.mode = c.mode;
        s.couple = c.couple;
        s.auto_gain = c.auto_gain;
        s.ratio = c.ratio;
        auto comp = make_compressor(s);
        const int frames = 3 * 8192;
        std::vector<float> buf(2 * frames);
        for (int i = 0; i < frames; ++i) {
            // 441 Hz: exactly 100 samples per cycle, so the window holds whole cycles.
            const float w = c.sine ? static_cast<float>(std::sin(2.0 * 3.141592653589793 * i / 100.0)) : 1.0f;
            buf[2 * i] = c.left_amp * w;
            buf[2 * i + 1] = c.right_amp * w;
        }
        run(*comp, buf);
        float peak_l = 0.0f, peak_r = 0.0f;
        for (int i = frames - 1000; i < frames; ++i) {
            peak_l = std::max(peak_l, std::fabs(buf[2 * i]));
            peak_r = std::max(peak_r, std::fabs(buf[2 * i + 1]));
        }
        EXPECT_NEAR(peak_l, c.expected_left, 2e-3f * c.expected_left) << c.name;
        EXPECT_NEAR(peak_r, c.expected_right, 2e-3f * c.expected_right) << c.name;
    }
}

// The gain moves by (target - G) * coefficient per sample: attack when it
// falls, release when it rises. 0 jumps at once.
TEST(Compressor, AttackAndReleaseSteps) {
    struct Case {
        const char* name;
        float attack, release;
    };
    const Case cases[] = {{"instant", 0, 0}, {"attack_64", 64, 0}, {"release_32", 0, 32}, {"both", 100, 100}};
    for (const auto& c : cases) {
        Settings s;
        s.couple = 1;   // peak stereo; left loud then quiet, right stays quiet
        s.ratio = 128;
        s.attack = c.attack;
        s.release = c.release;
        s.auto_gain = 1;
        auto comp = make_compressor(s);
        const float attack = std::exp2(-12.0f * c.attack / 128.0f);
        const float release = std::exp2(-16.0f * c.release / 128.0f);
        // Level 4 (1.0 over 0.25) for 256 samples: target 1/4.
        std::vector<float> buf(2 * 256, 0.0f);
        for (int i = 0; i < 256; ++i) buf[2 * i] = 1.0f;
        run(*comp, buf);
        double g = 1.0;
        for (int i = 0; i < 256; ++i) {
            g += (0.25 - g) * attack;
            // Output = delayed input (one sample) / threshold * gain.
            const double expected = i == 0 ? 0.0 : 4.0 * g;
            ASSERT_NEAR(buf[2 * i], expected, 1e-4 * std::max(1.0, expected)) << c.name << " " << i;
        }
        EXPECT_NEAR(comp->gain_left, g, 1e-5) << c.name;
        EXPECT_EQ(comp->gain_right, 1.0f) << c.name;
        // The peak detector decays by 0.9998 per sample: the level stays above
        // 1 for a while. Tell the release by a tiny input after a full reset
        // of the peak through a mode change.
        const float p2[9] = {1, 0, 1, 0, 64, 128, c.attack, c.release, 64};
        compressor_set(*comp, p2);   // Couple changes: reset, gains 1
        EXPECT_EQ(comp->gain_left, 1.0f);
        comp->gain_left = comp->gain_right = 0.25f;
        std::vector<float> quiet(2 * 128, 0.0f);
        run(*comp, quiet);
        double r = 0.25;
        for (int i = 0; i < 128; ++i) r += (1.0 - r) * release;
        EXPECT_NEAR(comp->gain_left, r, 1e-5) << c.name;
        EXPECT_NEAR(comp->gain_right, r, 1e-5) << c.name;
    }
}

TEST(Compressor, ModeChangeResetsDetectorButNotLookAhead) {
    Settings s;
    s.mode = 2;   // RMS mono
    s.look_ahead = 10;
    auto c = make_compressor(s);
    std::vector<float> loud(2 * 1024, 0.9f);
    run(*c, loud);
    ASSERT_LT(c->gain_left, 0.9f);
    ASSERT_GT(c->rms_sum_left, 0.0f);
    const std::vector<float> line(c->look_ahead, c->look_ahead + 2 * kCompressorLookAheadFrames);
    const int32_t pos = c->look_ahead_pos, rms_pos = c->rms_pos;

    const float p[9] = {2, 1, 0, 10, 64, 64, 0, 0, 64};   // Couple: stereo
    compressor_set(*c, p);
    EXPECT_EQ(c->gain_left, 1.0f);
    EXPECT_EQ(c->gain_right, 1.0f);
    EXPECT_EQ(c->rms_sum_left, 0.0f);
    EXPECT_EQ(c->peak_left, 0.0f);
    EXPECT_TRUE(std::all_of(c->history, c->history + 2 * kCompressorHistoryFrames, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::equal(line.begin(), line.end(), c->look_ahead));
    EXPECT_EQ(c->look_ahead_pos, pos);
    EXPECT_EQ(c->rms_pos, rms_pos);

    // The same mode again changes nothing.
    c->gain_left = 0.5f;
    compressor_set(*c, p);
    EXPECT_EQ(c->gain_left, 0.5f);
}

// Peak "Mono" is mode 0, the remembered mode after init: no reset, so the
// gains start at 0 and rise with the release coefficient.
TEST(Compressor, FirstPeakMonoStartsFromZeroGain) {
    Settings s;
    s.release = 64;   // coefficient 2^-8
    auto c = make_compressor(s);
    EXPECT_EQ(c->mode, 0);
    EXPECT_EQ(c->gain_left, 0.0f);
    std::vector<float> buf(2 * 128, 0.01f);
    run(*c, buf);
    // Below the threshold the target is 1; after k samples G = 1 - (255/256)^k.
    // The output of sample i is the input of sample i - 1 times G after i + 1 steps.
    for (int i : {1, 2, 64, 127}) {
        const double g = 1.0 - std::pow(255.0 / 256.0, i + 1);
        EXPECT_NEAR(buf[2 * i], 0.01 * g, 1e-6) << i;
        EXPECT_NEAR(buf[2 * i + 1], 0.01 * g, 1e-6) << i;
    }
    EXPECT_NEAR(c->gain_left, 1.0 - std::pow(255.0 / 256.0, 128), 1e-5);
}

// The stereo RMS detector adds the guard to its sums every sample and never
// takes it out again (it is not part of the history), so in silence the sums
// keep growing; the mono detector squares the guarded value into its history
// and stays at the window's worth.
TEST(Compressor, RmsGuardInSilence) {
    for (float couple : {0.0f, 1.0f}) {
        Settings s;
        s.mode = 2;
        s.couple = couple;
        auto c = make_compressor(s);
        std::vector<float> silent(2 * 4 * 8192, 0.0f);
        run(*c, silent);
        const double g = std::ldexp(1.0, -18);
        const double expected = couple != 0.0f ? 4.0 * 8192.0 * g : 8192.0 * g * g;
        EXPECT_NEAR(c->rms_sum_left, expected, expected * 1e-3) << couple;
    }
}

TEST(Compressor, OffModePassesEverythingUnchanged) {
    for (float couple : {0.0f, 1.0f}) {
        Settings s;
        s.mode = 0;
        s.couple = couple;
        s.ratio = 127;
        s.threshold = 0;
        s.look_ahead = 10;
        auto c = make_compressor(s);
        EXPECT_EQ(c->mode & kCompressorOff, kCompressorOff);
        std::vector<float> buf(2 * 512);
        for (int i = 0; i < 1024; ++i) buf[i] = std::sin(0.01f * i);
        const std::vector<float> in = buf;
        run(*c, buf);
        EXPECT_EQ(buf, in);
        EXPECT_EQ(c->look_ahead_pos, 0);
    }
}

// A loud passage followed by silence: the running sum of squares, from which
// the squares that leave the window are subtracted, comes out a little below
// zero through rounding. Its root must not become NaN and pin the gain.
TEST(Compressor, RmsSumBelowZeroAfterLoudPassageStaysFinite) {
    for (float couple : {0.0f, 1.0f}) {
        Settings s;
        s.mode = 2;
        s.couple = couple;
        s.ratio = 127;
        s.threshold = 0;
        auto c = make_compressor(s);
        uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
        };
        std::vector<float> loud(2 * 3 * 8192);
        for (float& v : loud) v = noise() * 0.99f;
        run(*c, loud);
        float lowest = 0.0f;
        std::vector<float> silent(2 * 128);
        for (int k = 0; k < 2 * 8192 / 128; ++k) {
            std::fill(silent.begin(), silent.end(), 0.0f);
            run(*c, silent);
            lowest = std::min({lowest, c->rms_sum_left, c->rms_sum_right});
        }
        // The case that went wrong: the stored sum really is negative.
        EXPECT_LT(lowest, 0.0f) << couple;
        EXPECT_TRUE(std::isfinite(c->gain_left)) << couple;
        EXPECT_TRUE(std::isfinite(c->gain_right)) << couple;
        std::vector<float> tone(2 * 1024, 0.001f);
        run(*c, tone);
        EXPECT_TRUE(std::all_of(tone.begin(), tone.end(), [](float v) { return std::isfinite(v); })) << couple;
        EXPECT_GT(tone.back(), 0.0f) << couple;
    }
}

}  // namespace
}  // namespace zpm
