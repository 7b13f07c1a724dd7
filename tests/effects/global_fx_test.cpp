// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Reverb and post filters: silence without damping, the decay time set by
// "Time", the gains at other rates, the clearing after an underflow, and
// the post-filter coefficients and their open high cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "synth/global_fx.h"
#include "synth/rate_constants.h"

namespace zpm {
namespace {

RateConstants rate(int hz = 44100) { return rate_constants_for(hz); }

std::unique_ptr<Reverb> make_reverb(float time, float high_cut, float low_cut, float volume,
                                    int hz = 44100) {
    auto r = std::make_unique<Reverb>();
    *r = Reverb{};
    const float p[4] = {time, high_cut, low_cut, volume};
    reverb_set(*r, rate(hz), p);
    return r;
}

// Runs the reverb over a mono input in frames of 128, returning the added
// stereo output.
std::vector<float> run_reverb(Reverb& r, const std::vector<float>& bus) {
    const int n = static_cast<int>(bus.size());
    std::vector<float> mix(2 * static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; i += 128) reverb_process(r, bus.data() + i, mix.data() + 2 * i, std::min(128, n - i));
    return mix;
}

TEST(Reverb, HighCutZeroAddsNothing) {
    auto r = make_reverb(100, 0, 0, 127);
    EXPECT_EQ(r->damping, 0.0f);
    std::vector<float> bus(44100);
    for (int i = 0; i < 44100; ++i) bus[i] = (i % 37 < 18) ? 0.9f : -0.9f;
    const auto mix = run_reverb(*r, bus);
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return v == 0.0f; }));
}

// Combs 2 and 4 take the input inverted, so the direct paths of the four
// combs cancel: nothing comes out until the shortest comb of a side (1309
// samples on the left, 1327 on the right) returns its first echo.
TEST(Reverb, OutputBeginsWithTheShortestCombOfEachSide) {
    auto r = make_reverb(63, 100, 0, 127);
    std::vector<float> bus(2048, 0.0f);
    bus[0] = 1.0f;
    const auto mix = run_reverb(*r, bus);
    auto first_nonzero = [&](int side) {
        for (int i = 0; i < 2048; ++i)
            if (mix[2 * i + side] != 0.0f) return i;
        return -1;
    };
    EXPECT_EQ(first_nonzero(0), 1309);
    EXPECT_EQ(first_nonzero(1), 1327);
}

TEST(Reverb, GainsFollowTimeAndRate) {
    const float comb[4] = {0.966384599f, 0.958186359f, 0.953783929f, 0.950933178f};
    const float allpass[2] = {0.994260075f, 0.998044717f};
    struct Case {
        float time;
        int hz;
        double power;   // (64 / (Time + 1))^2 * 44100 / rate
    };
    const Case cases[] = {{63, 44100, 1.0}, {63, 88200, 0.5}, {31, 44100, 4.0}, {127, 44100, 0.25}, {0, 44100, 4096.0}};
    for (const auto& c : cases) {
        auto r = make_reverb(c.time, 64, 0, 64, c.hz);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r->comb_gain[k], std::pow(double(comb[k]), c.power), 2e-7) << c.time << " " << c.hz;
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(r->allpass_gain[j], std::pow(double(allpass[j]), c.power), 2e-7) << c.time;
        if (c.power == 1.0) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(r->comb_gain[k], comb[k]) << "base gains unchanged";
        }
    }
    auto r = make_reverb(63, 64, 32, 127, 88200);
    EXPECT_EQ(r->damping, 0.25f);
    EXPECT_EQ(r->low_cut, 1.0f / 256.0f * 0.5f);
    EXPECT_EQ(r->input_gain, 127.0f / 128.0f);
}

// The combs lose the same fraction per sample, ln(0.966384599) / 1309 at
// "Time" 63 and 44100 Hz; t = (64 / (Time + 1))^2 * 44100 / rate scales that
// rate. The energy held in a comb's line after an impulse must fall at twice
// it (energy is amplitude squared). The all-passes ring at the same rate, so
// the combs are measured on their own, through their lines.
TEST(Reverb, CombDecayFollowsTime) {
    const double base_rate = -std::log(0.966384599) / 1309.0;   // nepers per sample
    struct Case {
        float time;
        int hz;
    };
    const Case cases[] = {{15, 44100}, {31, 44100}, {63, 44100}, {95, 44100}, {31, 88200}};
    for (const auto& c : cases) {
        const double t = std::pow(64.0 / (c.time + 1.0), 2.0) * 44100.0 / c.hz;
        auto r = make_reverb(c.time, 127, 0, 127, c.hz);
        // Half a second of decay, or 40 dB, whichever comes first.
        const int frames = 128 * static_cast<int>(std::min(0.5 * c.hz, 4.6 / (base_rate * t)) / 128);
        // A smooth pulse: the damping low-pass in the loop would take the high
        // partials of a click down faster than the comb gain alone.
        const int pulse = 1024;
        std::vector<float> bus(frames, 0.0f), mix(256);
        for (int k = 0; k < pulse; ++k) bus[k] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * k / pulse));
        std::vector<double> xs, ys;
        for (int i = 0; i < frames; i += 128) {
            reverb_process(*r, bus.data() + i, mix.data(), 128);
            if (i < pulse + 2 * 1926) continue;   // let every comb go round a few times
            for (int side = 0; side < 2; ++side) {
                const float* line = r->lines + (side == 0 ? 0 : 1309 + 1635 + 1811 + 1926 + 220 + 74);
                const int len = side == 0 ? 1309 : 1327;
                double e = 0.0;
                for (int k = 0; k < len; ++k) e += double(line[k]) * line[k];
                if (side == 0) {
                    xs.push_back(i);
                    ys.push_back(std::log(e));
                }
            }
        }
        ASSERT_GT(xs.size(), 10u);
        const double mx = std::accumulate(xs.begin(), xs.end(), 0.0) / xs.size();
        const double my = std::accumulate(ys.begin(), ys.end(), 0.0) / ys.size();
        double sxy = 0.0, sxx = 0.0;
        for (size_t k = 0; k < xs.size(); ++k) {
            sxy += (xs[k] - mx) * (ys[k] - my);
            sxx += (xs[k] - mx) * (xs[k] - mx);
        }
        EXPECT_NEAR(-(sxy / sxx) / (2.0 * base_rate * t), 1.0, 0.02) << "Time " << c.time << " at " << c.hz;
    }
}

TEST(Reverb, UnderflowClearsLinesAndStates) {
    auto r = make_reverb(63, 64, 32, 127);
    std::vector<float> bus(2048, 0.0f);
    bus[0] = 1.0f;
    run_reverb(*r, bus);
    // Normal operation: the tail is in the lines and nothing is cleared.
    EXPECT_EQ(r->pos[0], 2048 % 1309);
    EXPECT_NE(r->comb_state[0], 0.0f);
    const Reverb gains = *r;

    // A value below the normal range in a comb line: the next multiplication
    // by the comb gain underflows.
    r->lines[r->pos[0]] = 1e-39f;
    std::vector<float> frame(128, 0.25f);
    const auto mix = run_reverb(*r, frame);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(r->pos[k], 0) << k;
    EXPECT_TRUE(std::all_of(r->comb_state, r->comb_state + 8, [](float v) { return v == 0.0f; }));
    EXPECT_EQ(r->low_cut_state[0], 0.0f);
    EXPECT_EQ(r->low_cut_state[1], 0.0f);
    EXPECT_TRUE(std::all_of(r->lines, r->lines + kReverbLineTotal, [](float v) { return v == 0.0f; }));
    // The frame's output stands; gains and coefficients stay.
    EXPECT_TRUE(std::any_of(mix.begin(), mix.end(), [](float v) { return v != 0.0f; }));
    EXPECT_TRUE(std::equal(gains.comb_gain, gains.comb_gain + 4, r->comb_gain));
    EXPECT_EQ(r->damping, gains.damping);
    EXPECT_EQ(r->low_cut, gains.low_cut);
}

TEST(Reverb, LowCutZeroIsTransparent) {
    auto plain = make_reverb(63, 100, 0, 127);
    auto cut = make_reverb(63, 100, 64, 127);
    EXPECT_EQ(plain->low_cut, 0.0f);
    std::vector<float> bus(2048, 0.0f);
    bus[0] = 1.0f;
    const auto a = run_reverb(*plain, bus);
    const auto b = run_reverb(*cut, bus);
    EXPECT_EQ(plain->low_cut_state[0], 0.0f);
    EXPECT_NE(cut->low_cut_state[0], 0.0f);
    EXPECT_NE(a, b);
}

struct PostCase {
    const char* name;
    float low_cut, high_cut;
    float low_coefficient, high_coefficient;
};

TEST(PostFilters, Coefficients) {
    const PostCase cases[] = {
        {"open", 0, 127, 1.0f / 16384.0f, 1.0f},
        {"high_126", 0, 126, 1.0f / 16384.0f, (127.0f / 128.0f) * (127.0f / 128.0f)},
        {"low_127", 127, 0, 1.0f, 1.0f / 16384.0f},
        {"middle", 63, 63, 0.25f, 0.25f},
    };
    for (const auto& c : cases) {
        PostFilters p{};
        const float params[2] = {c.low_cut, c.high_cut};
        post_filters_set(p, params);
        EXPECT_EQ(p.low_cut, c.low_coefficient) << c.name;
        EXPECT_EQ(p.high_cut, c.high_coefficient) << c.name;
    }
}

TEST(PostFilters, HighCut127PassesTheLowCutOutput) {
    // Low Cut 127 gives coefficient 1: the output is x[i] - x[i - 1].
    PostFilters p{};
    const float params[2] = {127, 127};
    post_filters_set(p, params);
    std::vector<float> mix(2 * 128);
    for (int i = 0; i < 128; ++i) {
        mix[2 * i] = 0.01f * static_cast<float>(i * i % 17);
        mix[2 * i + 1] = -0.02f * static_cast<float>(i % 5);
    }
    const std::vector<float> in = mix;
    post_filters_process(p, mix.data(), 128);
    float l[2] = {0.0f, 0.0f};
    for (int i = 0; i < 256; ++i) {
        const float y = in[i] - l[i % 2];
        l[i % 2] = l[i % 2] + y * 1.0f;
        EXPECT_EQ(mix[i], y) << i;
        // The state follows the input, so y is the difference of consecutive inputs.
        EXPECT_NEAR(mix[i], in[i] - (i >= 2 ? in[i - 2] : 0.0f), 1e-6f) << i;
    }
    EXPECT_EQ(p.high_state[0], 0.0f);
    EXPECT_EQ(p.high_state[1], 0.0f);
}

TEST(PostFilters, HighCut126AlreadyFilters) {
    PostFilters p{};
    const float params[2] = {0, 126};
    post_filters_set(p, params);
    std::vector<float> mix(2 * 128, 0.0f);
    mix[0] = mix[1] = 1.0f;
    post_filters_process(p, mix.data(), 128);
    const float c = (127.0f / 128.0f) * (127.0f / 128.0f);
    EXPECT_EQ(mix[0], c);
    EXPECT_LT(mix[0], 1.0f);
    EXPECT_GT(mix[2], 0.0f);   // the low pass smears the impulse
    EXPECT_NEAR(mix[2], c * (1.0f - c) - c / 16384.0f, 1e-6f);
}

TEST(PostFilters, ZeroCoefficientsBeforeGlobalsHoldSilence) {
    PostFilters p{};
    std::vector<float> mix(2 * 128, 0.7f);
    post_filters_process(p, mix.data(), 128);
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return v == 0.0f; }));
}

}  // namespace
}  // namespace zpm
