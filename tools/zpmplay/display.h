// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// What the terminal player shows. The screen is a pure function of a
// ScreenState (filled from the player's published status: its public
// getters, never its insides) and the terminal's width, so it is tested as
// a table; Display writes it to the terminal and redraws it in place.
//
// Forms: the full display (seven lines at 64 columns and more); below 64
// columns the channel row is condensed to one column per channel, below 26
// it is left out; on a terminal that cannot move the cursor (TERM=dumb) a
// single status line redrawn with a carriage return.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zpm::tools {

inline constexpr int kFullWidth = 64;        // from here on the channel row is full size
inline constexpr int kCondensedWidth = 26;   // below this the channel row is left out
inline constexpr double kMeterFloorDb = -60.0;

struct ScreenState {
    std::string name;            // the file's name, without its folder
    int index = 0, count = 0;    // 1-based place in the list
    int32_t elapsed_ms = 0, length_ms = 0;
    float main_left = 0.0f, main_right = 0.0f;
    std::array<float, 16> channel{};   // level of each channel, 0 upwards
    std::array<bool, 16> muted{};
    int volume = 100;
    int repeat = 0;              // -1 endless
    bool loop_all = false;
    std::string status;          // "playing", "paused", "ending", "loading"
    std::string device;
};

// "01:05", "1:02:03"
std::string clock_text(int32_t ms);
// 0..1 on a dB scale from kMeterFloorDb to full scale.
double meter_fraction(float level);
// Columns a UTF-8 text takes on a terminal (one per character).
int display_width(const std::string& s);

// A part of a status line, and how long it stays when the line is short of
// room: the items of the lowest keep go first.
struct LineItem {
    std::string text;
    int keep = 0;
};
// The items joined by sep in at most width columns. Items are left out whole,
// lowest keep first (the later one of a tie), and the rest keep their order;
// only a single item wider than the line is cut.
std::string join_fitting(const std::vector<LineItem>& items, int width, const std::string& sep);

// The lines of the full display at a width, none wider than width - 1 (the
// last column is left free so that no line wraps).
std::vector<std::string> screen_lines(const ScreenState& st, int width, bool utf8);
// The one-line form.
std::string status_line(const ScreenState& st, int width);

class Display {
public:
    // one_line: the dumb-terminal form.
    Display(std::FILE* out, bool utf8, bool one_line) : out_(out), utf8_(utf8), one_line_(one_line) {}

    // Draws the display over the last drawing. At another width than the
    // last one (a resize) it leaves no fragments: a narrower terminal is
    // cleared and the display drawn at its top; a wider one is drawn over.
    void draw(const ScreenState& st, int width);
    // Draws anew below whatever is on the screen (after a stop); after a
    // resize the next draw places the display as draw says.
    void forget() {
        forgotten_lines_ = drawn_lines_;
        forgotten_shown_ = line_shown_;
        drawn_lines_ = 0;
        line_shown_ = 0;
    }
    // Lines above the display, which is drawn anew below them.
    void message(const std::string& text);
    // Ctrl-L: the screen cleared, the display drawn anew at its top.
    void refresh();

private:
    void clear();

    std::FILE* out_;
    bool utf8_, one_line_;
    int drawn_lines_ = 0;    // full form: lines drawn last time
    int line_shown_ = 0;     // one-line form: columns shown
    int width_ = 0;          // the terminal's width at the last drawing, 0 before it
    int forgotten_lines_ = 0, forgotten_shown_ = 0;   // drawn_lines_ and line_shown_ before forget()
};

}  // namespace zpm::tools
