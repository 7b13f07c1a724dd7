// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The render's signal flow against a plain double-precision model of it:
// source and aspiration, the two parallel resonators on the source, the
// frication branch with its alternating signs, the two high-pass stages and
// the output resonator, with the parameters ramped sample by sample. The model
// starts every frame from the engine's own state, so the two cannot drift.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "speech_fixture.h"

namespace zpm {
namespace {

using test::SpeechFixture;

struct Model {
    // The ramp runs in single precision as in the engine: near the unit
    // circle a resonator turns the last bits of its coefficients into
    // audible phase, which would hide the flow behind rounding.
    float current[kSpeechParamCount], delta[kSpeechParamCount];
    double y1[8], y2[8];   // R0..R6, then the output resonator
    uint32_t seed;
    double lp, prev_source, hp1, hp2;
    double out_abc[3];

    Model(const SpeechState& s, int n) {
        for (int p = 0; p < kSpeechParamCount; ++p) {
            current[p] = s.current[p];
            delta[p] = (s.target[p] - s.current[p]) / static_cast<float>(n);
        }
        for (int k = 0; k < 7; ++k) y1[k] = s.resonators[k].y1, y2[k] = s.resonators[k].y2;
        y1[7] = s.out_resonator.y1;
        y2[7] = s.out_resonator.y2;
        for (int i = 0; i < 3; ++i) out_abc[i] = s.out_coefficients[i];
        seed = s.noise_seed;
        lp = s.noise_lp;
        prev_source = s.prev_source;
        hp1 = s.hp1;
        hp2 = s.hp2;
    }

    double noise() {
        seed = seed * 196314165u + 907633515u;
        const double white = std::bit_cast<float>((seed >> 9) | 0x40000000u) - 3.0;
        lp = white + 0.75 * lp;
        return 0.25 * lp;
    }

    template <typename T>
    double resonator(int k, const T* abc, double x) {
        const double y = abc[0] * x + abc[1] * y1[k] + abc[2] * y2[k];
        y2[k] = y1[k];
        y1[k] = y;
        return y;
    }

    double step(double x) {
        for (int p = 0; p < kSpeechParamCount; ++p) current[p] += delta[p];
        const double gv = current[21], gh = current[22], gf = current[23], gb = current[24];
        const double e = x * gv + noise() * gh;
        const double parallel = resonator(0, current, e) + resonator(1, current + 3, e);
        const double f = noise() * gf + e - prev_source;
        prev_source = e;
        const double r2 = resonator(2, current + 6, f), r3 = resonator(3, current + 9, f);
        const double r4 = resonator(4, current + 12, f), r5 = resonator(5, current + 15, f);
        const double r6 = resonator(6, current + 18, f);
        const double formants = parallel - r2 + r3 - r4 + r5 - r6;
        const double u = gb * f + formants - hp1;
        hp1 += 0.012 * u;
        const double d = u - hp2;
        hp2 += 0.012 * d;
        return resonator(7, out_abc, d) - d;
    }
};

TEST(SpeechModel, render_follows_the_signal_flow) {
    // Vowels, fricatives, a voiced fricative and a stop: every gain in use.
    SpeechFixture f({"s2ae sh f iy z k uw"});
    std::vector<float> buffer(2 * 128);
    double worst = 0.0, peak = 0.0;
    for (int frame = 0; frame < 400; ++frame) {
        speech_frame(f.s);
        for (int i = 0; i < 128; ++i) buffer[2 * i] = ((frame * 128 + i) % 300 == 0) ? 1.0f : -0.01f;
        Model model(f.s, 128);
        std::vector<double> expected(128);
        for (int i = 0; i < 128; ++i) expected[i] = model.step(buffer[2 * i]);
        speech_render(f.s, buffer.data(), 128);
        for (int i = 0; i < 128; ++i) {
            worst = std::max(worst, std::fabs(buffer[2 * i] - expected[i]));
            peak = std::max(peak, std::fabs(expected[i]));
        }
    }
    EXPECT_GT(peak, 1e-2);
    EXPECT_LT(worst, 1e-4 * peak);
}

}  // namespace
}  // namespace zpm
