// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Speech texts come from song files: any number of digits before a phoneme
// is allowed, and the step counts derived from it saturate at the longest
// frame the engine plays instead of overflowing.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "synth/speech/speech.h"

namespace zpm {
namespace {

TEST(SpeechText, HugeMultipliersSaturateTheStepCount) {
    // Any multiplier past what a frame can hold plays the longest frame, and
    // the first step takes one from it; the output stays finite.
    struct Case {
        const char* text;
        int32_t steps_left;
    } cases[] = {
        {"50000000000ae", kSpeechMaxSteps - 1},
        {"99999999999999999999x", kSpeechMaxSteps - 1},
        {"699050ae", 699050 * 5 - 1},   // the frame of "ae" lasts 5 steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<const char*, 256> table{};
        const std::string text = c.text;
        table[0] = text.c_str();
        SpeechState s;
        std::memset(static_cast<void*>(&s), 0, sizeof s);
        speech_set_rate(s, 44100);
        speech_init(s);
        speech_set_texts(s, table.data());
        speech_frame(s);
        EXPECT_EQ(s.steps_left, c.steps_left);
        for (int k = 0; k < 100; ++k) speech_frame(s);
        float buffer[2 * 128] = {};
        speech_render(s, buffer, 128);
        for (float x : buffer) ASSERT_TRUE(std::isfinite(x));
    }
}

}  // namespace
}  // namespace zpm
