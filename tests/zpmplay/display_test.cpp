// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The terminal player's display at every width, and its one-line form.
#include <gtest/gtest.h>

#include "tools/zpmplay/display.h"
#include "tools/zpmplay/terminal.h"

namespace zpm::tools {
namespace {

// Builds one busy ScreenState and checks the display functions against it at many widths:
// screen_lines for the full screen, status_line for the one-line form, and join_fitting for the
// rule that drops items whole. Widths are measured with display_width, in both ASCII and UTF-8
// drawing. The Display class is drawn into an open_memstream buffer, so the escape sequences each
// frame writes can be read back and compared. terminal_is_dumb, clock_text and meter_fraction are
// checked as plain functions over tables of inputs.
ScreenState busy_state() {
    ScreenState st;
    st.name = "a rather long song name that will not fit narrow terminals.zpm";
    st.index = 2;
    st.count = 12;
    st.elapsed_ms = 65000;
    st.length_ms = 3 * 60000;
    st.main_left = 0.5f;
    st.main_right = 0.01f;
    // Levels rise 0.06 per channel, from 0 for channel 1 to 0.9 for channel 16, so every meter has
    // a different length.
    for (int c = 0; c < 16; ++c) st.channel[static_cast<size_t>(c)] = 0.06f * static_cast<float>(c);
    st.muted[2] = true;
    st.volume = 55;
    // A repeat of -1 is what the info line shows as "repeat on".
    st.repeat = -1;
    st.loop_all = true;
    st.status = "playing";
    st.device = "default";
    return st;
}

// Which form of the channel meter row a width should give: full with "channels 1-16", condensed
// with "ch 1-16", or left out.
enum class Row { full, condensed, none };

// Joins the lines with newlines so that one find can search the whole screen.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The breakpoints are checked from both sides: 64 and 63 split full from condensed, and 26 and 25
// split condensed from none.
TEST(Display, FitsEveryWidth) {
    const struct {
        int width;
        Row row;
    } cases[] = {
        {200, Row::full}, {80, Row::full}, {64, Row::full}, {63, Row::condensed}, {40, Row::condensed},
        {26, Row::condensed}, {25, Row::none}, {12, Row::none}, {1, Row::none},
    };
    for (bool utf8 : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + (utf8 ? " utf8" : " ascii"));
            const std::vector<std::string> lines = screen_lines(busy_state(), c.width, utf8);
            // No line reaches the last column, so none wraps.
            for (const std::string& line : lines) EXPECT_LE(display_width(line), std::max(1, c.width - 1)) << line;
            const std::string all = joined(lines);
            // Below 40 columns the clock and the "[2/12]" index may be left out, so they are only
            // required from 40 up.
            if (c.width >= 40) {
                EXPECT_NE(all.find("01:05 / 03:00"), std::string::npos) << all;
                EXPECT_NE(all.find("[2/12]"), std::string::npos) << all;
            }
            EXPECT_EQ(all.find("channels 1-16") != std::string::npos, c.row == Row::full) << all;
            EXPECT_EQ(all.find("ch 1-16") != std::string::npos, c.row == Row::condensed) << all;
            // Dropping the meter row is the only change in line count: 6 lines instead of 7.
            EXPECT_EQ(lines.size(), c.row == Row::none ? 6u : 7u);
        }
    }
}

// A muted channel shows 'm' in its meter, whatever its level.
TEST(Display, MutedChannelsShowInTheMeters) {
    ScreenState st = busy_state();
    // Zero levels, so only the mute marks can put anything into the meter row.
    st.channel.fill(0.0f);
    st.muted = {};
    st.muted[0] = st.muted[15] = true;
    const struct {
        int width;
        std::string row;
    } cases[] = {
        // Two columns and a blank per channel; silent channels are blank.
        {80, "  mm " + std::string(14 * 3, ' ') + "mm channels 1-16"},
        {50, " m" + std::string(14, ' ') + "m ch 1-16"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = screen_lines(st, c.width, false);
        EXPECT_EQ(lines[4], c.row) << c.width;
    }
}

TEST(Display, OneLineFormHasNoCursorMovement) {
    for (int width : {120, 80, 40, 10}) {
        const std::string line = status_line(busy_state(), width);
        // rfind(x, 0) == 0 checks that the line starts with x, here the index, the status and the
        // clock in that order.
        EXPECT_LE(display_width(line), width - 1);
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        if (width >= 40) {
            EXPECT_EQ(line.rfind("[2/12] playing 01:05 / 03:00", 0), 0u) << line;
        }
    }
}

// Short of room, status lines leave items out whole instead of cutting
// words; the file name is the one thing shortened, with "...".
TEST(Display, NarrowLinesDropWholeItems) {
    const struct {
        int width;
        const char* info;
        const char* keys;
    } cases[] = {
        {80, "  volume  55%   repeat on   loop all   device default", "  space pause  n/p next/previous  h help  q quit"},
        {40, "  volume  55%   repeat on   loop all", "  space pause  h help  q quit"},
        {30, "  volume  55%   repeat on", "  space pause  h help  q quit"},
        {20, "  volume  55%", "  h help  q quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::vector<std::string> lines = screen_lines(busy_state(), c.width, false);
        // The info line is second to last and the key hints are the last line, so the lines are
        // found from the end.
        EXPECT_EQ(lines[lines.size() - 2], c.info);
        EXPECT_EQ(lines.back(), c.keys);
    }
    const struct {
        int width;
        const char* line;
    } status[] = {
        {120, "[2/12] playing 01:05 / 03:00  volume 55%  a rather long song name that will not fit narrow terminals.zpm"},
        {60, "[2/12] playing 01:05 / 03:00  volume 55%  a rather long ..."},
        {40, "[2/12] playing 01:05 / 03:00  a rath..."},
        {25, "playing 01:05 / 03:00"},
        {20, "01:05 / 03:00"},
    };
    for (const auto& c : status) EXPECT_EQ(status_line(busy_state(), c.width), c.line) << c.width;
    // The whole joined line would be "a bb cc", 7 columns, which is more than 6. The
    // lowest-priority item "a" goes, leaving "bb cc" at 5 columns, and the order of the rest is
    // kept.
    EXPECT_EQ(join_fitting({{"a", 1}, {"bb", 3}, {"cc", 2}}, 6, " "), "bb cc");
    // "a bb" needs 4 columns against 3; both items have priority 1, and "bb", the later one, is
    // dropped.
    EXPECT_EQ(join_fitting({{"a", 1}, {"bb", 1}}, 3, " "), "a") << "the later of a tie goes first";
    // A lone item too long for the width is cut to the width, not dropped.
    EXPECT_EQ(join_fitting({{"abcdef", 1}}, 3, " "), "abc");
}

// A resize leaves no fragments: a narrower terminal has wrapped or cut the
// old lines, so the screen is cleared and the display drawn at the top; a
// wider one is drawn over the old lines.
TEST(Display, ResizeRedrawsWithoutFragments) {
    char* text = nullptr;
    size_t size = 0;
    // open_memstream updates text and size on each flush, so frame reads only the bytes written
    // since the size it saw before drawing.
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    Display display(out, false, false);
    const auto frame = [&](int width, bool resized) {
        const size_t before = size;
        // forget() is called on a resize before drawing, the way the player does.
        if (resized) display.forget();
        display.draw(busy_state(), width);
        std::fflush(out);
        return std::string(text + before, size - before);
    };
    // The first frame has nothing above it to move over. The second starts with ESC[7F, cursor up
    // 7 lines to the start of the last frame.
    EXPECT_EQ(frame(80, false).find("\x1b[7F"), std::string::npos) << "the first drawing";
    EXPECT_EQ(frame(80, false).rfind("\x1b[7F", 0), 0u) << "up over the 7 lines";
    const std::string narrower = frame(40, true);
    // ESC[H ESC[2J homes the cursor and clears the screen.
    EXPECT_EQ(narrower.rfind("\x1b[H\x1b[2J", 0), 0u) << "cleared, drawn at the top";
    const std::string wider = frame(100, true);
    EXPECT_EQ(wider.rfind("\x1b[7F", 0), 0u) << "drawn over the old lines";
    std::fclose(out);
    std::free(text);
}

TEST(Display, DumbTerminals) {
    const struct {
        const char* term;
        bool dumb;
    } cases[] = {{nullptr, true}, {"", true}, {"dumb", true}, {"xterm-256color", false}, {"linux", false},
                 {"vt100", false}};
    // A null TERM, an empty one and "dumb" count as dumb; any other name listed here does not.
    for (const auto& c : cases) EXPECT_EQ(terminal_is_dumb(c.term), c.dumb) << (c.term ? c.term : "(unset)");
}

TEST(Display, ClockAndMeterScale) {
    const struct {
        int32_t ms;
        const char* text;
    } clocks[] = {{0, "00:00"}, {999, "00:00"}, {65000, "01:05"}, {3599999, "59:59"}, {3723000, "1:02:03"},
                  {-5, "00:00"}};
    for (const auto& c : clocks) EXPECT_EQ(clock_text(c.ms), c.text);
    EXPECT_DOUBLE_EQ(meter_fraction(1.0f), 1.0);
    EXPECT_DOUBLE_EQ(meter_fraction(0.0f), 0.0);
    EXPECT_NEAR(meter_fraction(0.001f), 0.0, 1e-6);   // -60 dB: the floor
    // 0.0316228 is -30 dB, halfway between the -60 dB floor and 0 dB, and gives 0.5. The three
    // points fit a meter that is linear in decibels.
    EXPECT_NEAR(meter_fraction(0.0316228f), 0.5, 1e-4);
}

}  // namespace
}  // namespace zpm::tools
