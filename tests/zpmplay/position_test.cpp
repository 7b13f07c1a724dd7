// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Start positions as users write them on the command line.
#include <gtest/gtest.h>

#include "tools/zpmplay/song_source.h"

namespace zpm::tools {
namespace {

// parse_position_ms accepts a plain millisecond count or minutes:seconds with an optional
// fraction, and rejects an empty text, signs, units, seconds of 60 or more, a third field and
// anything past int32_t. 35791:00 is 2147460000 ms, which fits; 35792:00 would be 2147520000,
// which is past 2147483647. The result is compared only when parsing succeeds.
TEST(StartPosition, MillisecondsOrMinutesAndSeconds) {
    const struct {
        const char* text;
        bool ok;
        int32_t ms;
    } cases[] = {
        {"0", true, 0}, {"90000", true, 90000}, {"1:30", true, 90000}, {"01:05", true, 65000},
        {"0:00.5", true, 500}, {"1:30.25", true, 90250}, {"120:00", true, 7200000},
        {"", false, 0}, {"-5", false, 0}, {"1:75", false, 0}, {"1:", false, 0}, {":30", false, 0},
        {"1:-3", false, 0}, {"x", false, 0}, {"5s", false, 0}, {"1:30:00", false, 0}, {"1:nan", false, 0},
        {"99999999999", false, 0}, {"35791:00", true, 2147460000}, {"35792:00", false, 0},
    };
    for (const auto& c : cases) {
        int32_t ms = -1;
        EXPECT_EQ(parse_position_ms(c.text, ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

}  // namespace
}  // namespace zpm::tools
