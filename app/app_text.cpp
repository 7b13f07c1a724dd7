// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "app/app_text.h"

#include <algorithm>
#include <cmath>

namespace zpm::app {

// The number is padded to two digits only below 10, so 5 gives "05" and 123 stays "123".
std::string two_digits(int64_t value) {
    std::string digits = std::to_string(value);
    return value < 10 ? "0" + digits : digits;
}

namespace {

// For 125400 ms, minutes is 2 and seconds is 125 - 120 = 5, giving "02:05".
std::string minutes_seconds(int64_t ms) {
    const int64_t minutes = ms / 60000;
    const int64_t seconds = ms / 1000 - 60 * minutes;
    return two_digits(minutes) + ":" + two_digits(seconds);
}

// Gives the index just past the last slash or backslash, and 0 when there is neither.
size_t file_part_start(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string position_text(int64_t ms) { return minutes_seconds(ms); }

std::string length_text(int64_t ms) { return "(" + minutes_seconds(ms) + ")"; }

// For 125400 ms this is 60 * 2 + (125 - 120) = 125, the whole seconds.
int64_t whole_seconds(int64_t ms) {
    const int64_t minutes = ms / 60000;
    return 60 * minutes + (ms / 1000 - 60 * minutes);
}

std::string file_part(const std::string& path) {
    size_t start = file_part_start(path);
    // A leading quote is skipped only when there is no separator. For "\"a/b.zpm\"" the part
    // starts after the slash, and the closing quote ends it, giving "b.zpm".
    if (start == 0 && !path.empty() && path[0] == '"') start = 1;
    const size_t quote = path.find('"', start);
    return path.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
}

std::string converted_file_name(const std::string& path) {
    const size_t start = file_part_start(path);
    const std::string directory = path.substr(0, start);
    std::string name = path.substr(start);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const std::string cut = "." + extension;
    // Each find restarts at the erase point, so repeated copies are all removed. For a name
    // without a dot the extension is empty and the cut is ".", which finds nothing.
    for (size_t at = name.find(cut); at != std::string::npos; at = name.find(cut, at)) name.erase(at, cut.size());
    return directory + name + "_new.zpm";
}

std::string converted_file_candidate(const std::string& path, int k) {
    std::string name = converted_file_name(path);
    if (k == 0) return name;
    const std::string suffix = ".zpm";
    // The counter goes before ".zpm": with k = 1, "x_new.zpm" becomes "x_new-2.zpm".
    return name.insert(name.size() - suffix.size(), "-" + std::to_string(k + 1));
}

int meter_value(float level) {
    // nearbyint rounds halves to even in the default rounding mode.
    const float rounded = std::nearbyint(level);
    // A NaN level also fails this test and gives 0.
    if (!(rounded > 0.0f)) return 0;
    return static_cast<int>(std::min(rounded, 100.0f));
}

}  // namespace zpm::app
