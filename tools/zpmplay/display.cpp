// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/display.h"

#include <algorithm>
#include <cmath>

namespace zpm::tools {

namespace {

constexpr int kMainMeterLabel = 14;   // "  L " and " -12.3 dB"

double level_db(float level) { return 20.0 * std::log10(std::max(level, 1e-7f)); }

// The first `width` columns of s.
std::string fit(const std::string& s, int width) {
    if (display_width(s) <= width) return s;
    std::string out;
    int w = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80 && ++w > width) break;
        out += static_cast<char>(c);
    }
    return out;
}

// s in at most width columns, its end replaced by "..." when it is cut.
std::string elide(const std::string& s, int width) {
    if (display_width(s) <= width) return s;
    if (width <= 3) return fit(s, width);
    return fit(s, width - 3) + "...";
}

std::string bar(double fraction, int width, bool utf8) {
    std::string s;
    width = std::max(0, width);
    if (!utf8) {
        const int filled = static_cast<int>(std::lround(fraction * width));
        s.append(static_cast<size_t>(filled), '#');
        s.append(static_cast<size_t>(width - filled), '-');
        return s;
    }
    // Eighth blocks for a smooth edge.
    static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    const int units = static_cast<int>(std::lround(fraction * width * 8));
    const int full = units / 8;
    for (int i = 0; i < full; ++i) s += "█";
    int used = full;
    if (full < width && units % 8 != 0) {
        s += kEighths[units % 8];
        ++used;
    }
    for (int i = used; i < width; ++i) s += "·";
    return s;
}

// One column of a channel meter; a muted channel shows 'm'.
std::string column(float level, bool muted, bool utf8) {
    if (muted) return "m";
    static const char* const kUtf8[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    static const char kAscii[] = " .:-=+*#%@";
    const double f = meter_fraction(level);
    if (utf8) return kUtf8[static_cast<int>(std::lround(f * 8))];
    return std::string(1, kAscii[static_cast<int>(std::lround(f * 9))]);
}

std::string main_meter(const char* side, float level, int width, bool utf8) {
    char db[16];
    const double value = level_db(level);
    if (value <= kMeterFloorDb) std::snprintf(db, sizeof db, "  -inf dB");
    else std::snprintf(db, sizeof db, " %5.1f dB", value);
    return std::string("  ") + side + " " + bar(meter_fraction(level), width, utf8) + db;
}

std::string repeat_text(int repeat) {
    return repeat == 0 ? "off" : repeat < 0 ? "on" : "x" + std::to_string(repeat);
}

std::string counter(const ScreenState& st) {
    return "[" + std::to_string(st.index) + "/" + std::to_string(st.count) + "]";
}

}  // namespace

std::string clock_text(int32_t ms) {
    const int32_t s = std::max(0, ms) / 1000;
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}

double meter_fraction(float level) {
    return std::clamp((level_db(level) - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
}

int display_width(const std::string& s) {
    int w = 0;
    for (unsigned char c : s) w += (c & 0xC0) != 0x80;
    return w;
}

std::string join_fitting(const std::vector<LineItem>& items, int width, const std::string& sep) {
    std::vector<const LineItem*> shown;
    for (const LineItem& item : items) shown.push_back(&item);
    const auto joined = [&] {
        std::string line;
        for (const LineItem* item : shown) line += (line.empty() ? "" : sep) + item->text;
        return line;
    };
    std::string line = joined();
    while (display_width(line) > width && shown.size() > 1) {
        auto lowest = shown.begin();
        for (auto it = shown.begin(); it != shown.end(); ++it)
            if ((*it)->keep <= (*lowest)->keep) lowest = it;
        shown.erase(lowest);
        line = joined();
    }
    return fit(line, std::max(0, width));
}

std::vector<std::string> screen_lines(const ScreenState& st, int width, bool utf8) {
    const int w = std::max(1, width - 1);
    std::vector<std::string> lines;

    const std::string count = counter(st);
    const std::string status = " " + st.status + "  ";
    const int name_room = w - static_cast<int>(count.size()) - 1 - display_width(status);
    std::string head = fit(status + elide(st.name, std::max(0, name_room)), std::max(0, w - static_cast<int>(count.size()) - 1));
    head += std::string(static_cast<size_t>(std::max(1, w - display_width(head) - static_cast<int>(count.size()))), ' ');
    lines.push_back(fit(head + count, w));

    const std::string times = "  " + clock_text(st.elapsed_ms) + " / " + clock_text(st.length_ms) + "  ";
    const double progress =
        st.length_ms > 0 ? std::clamp(static_cast<double>(st.elapsed_ms) / st.length_ms, 0.0, 1.0) : 1.0;
    const int bar_width = w - static_cast<int>(times.size()) - 2;
    lines.push_back(fit(bar_width >= 4 ? times + "[" + bar(progress, bar_width, utf8) + "]" : times, w));

    const int vu_width = std::max(4, w - kMainMeterLabel);
    lines.push_back(fit(main_meter("L", st.main_left, vu_width, utf8), w));
    lines.push_back(fit(main_meter("R", st.main_right, vu_width, utf8), w));

    if (width >= kFullWidth) {
        std::string row = "  ";
        for (int c = 0; c < 16; ++c) {
            const std::string col = column(st.channel[c], st.muted[c], utf8);
            row += col + col + " ";
        }
        lines.push_back(fit(row + "channels 1-16", w));
    } else if (width >= kCondensedWidth) {
        std::string row = " ";
        for (int c = 0; c < 16; ++c) row += column(st.channel[c], st.muted[c], utf8);
        lines.push_back(fit(row + " ch 1-16", w));
    }

    // What is left out first on a narrow terminal: the device, then loop
    // and repeat; and of the keys, the least used.
    std::vector<LineItem> info = {
        {"volume " + std::string(st.volume < 100 ? st.volume < 10 ? "  " : " " : "") + std::to_string(st.volume) + "%", 4},
        {"repeat " + repeat_text(st.repeat), 3},
    };
    if (st.loop_all) info.push_back({"loop all", 2});
    info.push_back({"device " + st.device, 1});
    lines.push_back(fit("  " + join_fitting(info, w - 2, "   "), w));
    lines.push_back(
        fit("  " + join_fitting({{"space pause", 2}, {"n/p next/previous", 1}, {"h help", 3}, {"q quit", 4}}, w - 2, "  "),
            w));
    return lines;
}

std::string status_line(const ScreenState& st, int width) {
    const int w = std::max(1, width - 1);
    std::string line = join_fitting({{counter(st), 1},
                                     {st.status, 2},
                                     {clock_text(st.elapsed_ms) + " / " + clock_text(st.length_ms), 3}},
                                    w, " ");
    const std::string volume = "  volume " + std::to_string(st.volume) + "%";
    if (display_width(line + volume) <= w) line += volume;
    // The name takes the room that is left, shortened with "..." when it
    // is long, and is left out where too little room remains to tell it.
    constexpr int kShortestName = 8;
    const int room = w - display_width(line) - 2;
    if (room >= std::min(kShortestName, display_width(st.name)) && !st.name.empty())
        line += "  " + elide(st.name, room);
    return line;
}

void Display::clear() {
    if (one_line_) {
        if (line_shown_ > 0) std::fprintf(out_, "\r%*s\r", line_shown_, "");
        line_shown_ = 0;
    } else if (drawn_lines_ > 0) {
        std::fprintf(out_, "\x1b[%dF\x1b[J", drawn_lines_);
        drawn_lines_ = 0;
    }
}

void Display::draw(const ScreenState& st, int width) {
    std::string frame;
    const bool narrower = width_ > 0 && width < width_;
    if (one_line_) {
        // A terminal that cannot move the cursor: a line that the narrower
        // terminal now wraps stays above, whole, and the line starts anew.
        if (narrower && std::max(line_shown_, forgotten_shown_) >= width - 1) {
            frame = "\n";
            line_shown_ = 0;
        }
        const std::string line = status_line(st, width);
        const int shown = display_width(line);
        frame += "\r" + line;
        // Blanks over what a longer line left.
        if (shown < line_shown_) frame += std::string(static_cast<size_t>(line_shown_ - shown), ' ');
        line_shown_ = std::max(shown, line_shown_);
    } else {
        if (narrower) {
            // The old lines were as wide as the old terminal: a narrower one
            // has cut or wrapped them, depending on the terminal, so moving
            // up by lines cannot find them all. The screen is cleared and
            // the display drawn at its top, leaving no fragments.
            frame = "\x1b[H\x1b[2J";
            drawn_lines_ = 0;
        } else if (width_ > 0 && width > width_ && drawn_lines_ == 0) {
            // A wider terminal keeps the old lines where they were (none
            // reached its last column): the display is drawn over them, even
            // after forget().
            drawn_lines_ = forgotten_lines_;
        }
        const std::vector<std::string> lines = screen_lines(st, width, utf8_);
        // Up to the first line of the last drawing; a drawing with fewer
        // lines (a narrower terminal) clears what is left below it.
        if (drawn_lines_ > 0) frame += "\x1b[" + std::to_string(drawn_lines_) + "F";
        for (const std::string& line : lines) frame += line + "\x1b[K\n";
        if (static_cast<int>(lines.size()) < drawn_lines_) frame += "\x1b[J";
        drawn_lines_ = static_cast<int>(lines.size());
    }
    forgotten_lines_ = forgotten_shown_ = 0;
    width_ = width;
    std::fwrite(frame.data(), 1, frame.size(), out_);
    std::fflush(out_);
}

void Display::refresh() {
    if (one_line_) {
        clear();
    } else {
        std::fputs("\x1b[H\x1b[2J", out_);
        drawn_lines_ = 0;
    }
    std::fflush(out_);
}

void Display::message(const std::string& text) {
    clear();
    std::fflush(out_);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace zpm::tools
