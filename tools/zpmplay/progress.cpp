// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/zpmplay/display.h"

namespace zpm::tools {

namespace {

// The bar is shown only when it has at least this many columns inside its
// brackets; it takes at most kLongestBar.
constexpr int kShortestBar = 8, kLongestBar = 40;

// "0:07", "12:34", "1:02:03"
std::string minutes_text(double seconds) {
    const auto s = static_cast<int64_t>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    }
    return text;
}

}  // namespace

std::string progress_line(const RenderProgress& p, int width) {
    const int w = std::max(1, width - 1);
    const double fraction = p.total > 0 ? std::clamp(static_cast<double>(p.done) / p.total, 0.0, 1.0) : 1.0;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", p.total > 0 ? static_cast<int>(100 * std::clamp(p.done, int64_t{0}, p.total) / p.total) : 100);

    // Speed and time left need a moment of measuring first.
    const double audio_seconds = static_cast<double>(p.done) / p.rate;
    const bool measured = p.seconds > 0.0 && p.done > 0;
    const double speed = measured ? audio_seconds / p.seconds : 0.0;
    char speed_text[32];
    if (speed >= 100.0) std::snprintf(speed_text, sizeof speed_text, "%.0fx realtime", speed);
    else std::snprintf(speed_text, sizeof speed_text, "%.1fx realtime", speed);
    const double left = measured ? (static_cast<double>(p.total - p.done) / p.rate) / speed : 0.0;

    std::vector<LineItem> items = {{p.name, 2}, {percent, 6}, {minutes_text(p.seconds), 3}};
    if (measured) {
        items.push_back({speed_text, 4});
        items.push_back({minutes_text(left) + " left", 5});
    }
    const std::string line = join_fitting(items, w, "  ");
    // The bar goes between the name and the percentage, in the room left.
    const int room = w - display_width(line) - 3;   // "[" "]" and a blank
    if (room < kShortestBar || display_width(join_fitting(items, 1 << 20, "  ")) != display_width(line)) return line;
    const int bar = std::min(room, kLongestBar);
    const auto filled = static_cast<size_t>(std::lround(fraction * bar));
    const std::string drawn = "[" + std::string(filled, '#') + std::string(static_cast<size_t>(bar) - filled, '-') + "] ";
    const size_t at = p.name.size() + 2;
    return line.substr(0, at) + drawn + line.substr(at);
}

}  // namespace zpm::tools
