// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Bass boost: the measured magnitude response of the shelf against the
// low-shelf formula it is built from, and the bypass at 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "synth/rate_constants.h"
#include "synth/units/boost.h"

namespace zpm {
namespace {

RateConstants rate(int hz) { return rate_constants_for(hz); }

// Runs a sine (or a constant for 0 Hz, or the alternating signal at Nyquist)
// through the boost long enough to settle and returns the gain in dB of the
// last stretch, taken as half the peak-to-peak swing (a DC offset from the
// guard value drops out) or, for DC, the output level over the input level.
double measured_gain_db(BassBoost& b, int hz, double freq) {
    const int settle = 4 * hz;   // the shelf's slowest pole needs about a second
    const int tail = 2 * hz / 10;
    const int total = settle + tail;
    std::vector<float> buf(2 * static_cast<size_t>(total));
    const double amplitude = 0.25;
    for (int i = 0; i < total; ++i) {
        double x = amplitude;
        if (freq >= hz / 2.0) x = (i % 2 == 0) ? amplitude : -amplitude;
        else if (freq > 0.0) x = amplitude * std::sin(2.0 * std::numbers::pi * freq * i / hz);
        buf[2 * i] = buf[2 * i + 1] = static_cast<float>(x);
    }
    // Feed it in frames as the channel does.
    for (int i = 0; i < total; i += 128) boost_process(b, buf.data() + 2 * i, std::min(128, total - i));
    double lo = 1e9, hi = -1e9, lo_r = 1e9, hi_r = -1e9;
    for (int i = settle; i < total; ++i) {
        lo = std::min(lo, double(buf[2 * i]));
        hi = std::max(hi, double(buf[2 * i]));
        lo_r = std::min(lo_r, double(buf[2 * i + 1]));
        hi_r = std::max(hi_r, double(buf[2 * i + 1]));
    }
    EXPECT_DOUBLE_EQ(lo, lo_r) << "both sides run the same filter";
    EXPECT_DOUBLE_EQ(hi, hi_r);
    const double level = freq == 0.0 ? hi : (hi - lo) / 2.0;
    return 20.0 * std::log10(level / amplitude);
}

struct ShelfCase {
    const char* name;
    float boost;
    int hz;
    double freq;       // 0: DC; rate / 2: Nyquist
    double expected_db;
};

// Low shelf with slope 1: the shelf gain A^2 = 2^(b/64) at DC, 0 dB at
// Nyquist and A (half the shelf in dB) at the 150 Hz corner.
double db(double power_of_two) { return 20.0 * std::log10(std::exp2(power_of_two)); }

TEST(BassBoost, MagnitudeFollowsLowShelf) {
    const ShelfCase cases[] = {
        {"b127_dc", 127, 44100, 0.0, db(127.0 / 64.0)},
        {"b127_corner", 127, 44100, 150.0, db(127.0 / 128.0)},
        {"b127_nyquist", 127, 44100, 22050.0, 0.0},
        {"b64_dc", 64, 44100, 0.0, db(1.0)},
        {"b64_corner", 64, 44100, 150.0, db(0.5)},
        {"b64_nyquist", 64, 44100, 22050.0, 0.0},
        {"b32_corner", 32, 44100, 150.0, db(0.25)},
        {"b127_dc_96k", 127, 96000, 0.0, db(127.0 / 64.0)},
        {"b127_corner_96k", 127, 96000, 150.0, db(127.0 / 128.0)},
        {"b127_nyquist_96k", 127, 96000, 48000.0, 0.0},
    };
    for (const auto& c : cases) {
        BassBoost b{};
        boost_set(b, rate(c.hz), c.boost);
        EXPECT_NEAR(measured_gain_db(b, c.hz, c.freq), c.expected_db, 0.02) << c.name;
    }
}

TEST(BassBoost, BelowOneHalfIsOffAndKeepsState) {
    const RateConstants rc = rate(44100);
    BassBoost b{};
    boost_set(b, rc, 127.0f);
    std::vector<float> buf(256, 0.5f);
    boost_process(b, buf.data(), 128);
    const BassBoost before = b;
    for (float off : {0.0f, 0.4f, 0.5f}) {   // 0.5 rounds to 0 (ties to even)
        boost_set(b, rc, off);
        EXPECT_EQ(b.enabled, 0) << off;
        std::vector<float> x(256, 0.3f);
        boost_process(b, x.data(), 128);
        EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 0.3f; })) << off;
        EXPECT_EQ(b.b0, before.b0) << "coefficients keep their old values";
        EXPECT_EQ(b.y1[0], before.y1[0]);
        EXPECT_EQ(b.x1[1], before.x1[1]);
    }
}

}  // namespace
}  // namespace zpm
