// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The engine's shared arithmetic helpers: conversions and the formulas that
// several units repeat.
#include <gtest/gtest.h>

#include <cstdint>

#include "synth/numerics.h"

namespace zpm {
namespace {

TEST(Numerics, TenOctavesSpansTheParameterRange) {
    const struct { float value, expected; } cases[] = {
        {0.0f, 0x1p-10f}, {64.0f, 0x1p-5f}, {128.0f, 1.0f}, {32.0f, exp2f(-7.5f)},
    };
    for (const auto& c : cases) EXPECT_EQ(ten_octaves(c.value), c.expected) << c.value;
}

TEST(Numerics, PhaseFromFraction) {
    const struct { float fraction; uint32_t phase; } cases[] = {
        {0.0f, 0u}, {0.25f, 0x40000000u}, {0.5f, 0x80000000u},
        {1.0f, 0u},                       // 2^31 converts to 0x80000000, which shifts to 0
        {-0.25f, 0xC0000000u},            // a quarter cycle before 0
        {100.0f / 128.0f, 0xC8000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(phase_from_fraction(c.fraction), c.phase) << c.fraction;
}

TEST(Numerics, ConversionsRoundToNearestEvenAndOverflowTo0x80000000) {
    const struct { float x; int32_t expected; } cases[] = {
        {2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {0x1p31f, INT32_MIN}, {-0x1p32f, INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(to_int(c.x), c.expected) << c.x;
}

TEST(Numerics, NoiseStepIsTheEnginesGenerator) {
    EXPECT_EQ(noise_step(0u), 907633515u);
    EXPECT_EQ(noise_step(1u), 196314165u + 907633515u);
    EXPECT_EQ(kTwoPi, 6.2831855f);
}

}  // namespace
}  // namespace zpm
