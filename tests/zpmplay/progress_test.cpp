// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay render's progress line at every width.
#include <gtest/gtest.h>

#include "tools/zpmplay/display.h"
#include "tools/zpmplay/progress.h"

namespace zpm::tools {
namespace {

// 58 s of a 100-s render done in 2 s: 29x real time, 1.4 s (rounded to 0:01) left.
RenderProgress halfway() { return {"paper-boats.zpm", 58 * 44100, 100 * 44100, 44100, 2.0}; }

TEST(Progress, ItemsGoWholeAsTheLineNarrows) {
    const struct {
        int width;
        const char* line;
    } cases[] = {
        {80, "paper-boats.zpm  [#############---------]  58%  0:02  29.0x realtime  0:01 left"},
        {70, "paper-boats.zpm  [#######-----]  58%  0:02  29.0x realtime  0:01 left"},
        {60, "paper-boats.zpm   58%  0:02  29.0x realtime  0:01 left"},
        {50, " 58%  0:02  29.0x realtime  0:01 left"},
        {35, " 58%  29.0x realtime  0:01 left"},
        {25, " 58%  0:01 left"},
        {10, " 58%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string line = progress_line(halfway(), c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(display_width(line), c.width - 1);
    }
}

TEST(Progress, SpeedAndTimeLeftWaitForAMeasurement) {
    const RenderProgress start{"song.zpm", 0, 44100, 44100, 0.0};
    EXPECT_EQ(progress_line(start, 30), "song.zpm    0%  0:00");
    const RenderProgress fast{"song.zpm", 441000, 441000, 44100, 0.05};
    EXPECT_NE(progress_line(fast, 200).find("200x realtime  0:00 left"), std::string::npos);
}

}  // namespace
}  // namespace zpm::tools
