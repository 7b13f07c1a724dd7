// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The texts the player shows and the names it derives from paths: time
// fields, the file part of a path for the title line, and the name of the
// converted copy of an older module.
#pragma once

#include <cstdint>
#include <string>

namespace zpm::app {

// A time number as the display shows it: at least two digits, so 5 is "05";
// minutes of 100 and more keep all their digits.
std::string two_digits(int64_t value);

// "mm:ss" for the elapsed time, "(mm:ss)" for the song's length. Milliseconds
// are cut to whole seconds (division toward zero).
std::string position_text(int64_t ms);
std::string length_text(int64_t ms);
// 60 * minutes + seconds: the slider's scale and the end-of-song test.
int64_t whole_seconds(int64_t ms);

// The characters after the last '\' or '/'; a double quote at the very start
// is skipped and a double quote ends the part (so a quoted argument shows
// without its quotes).
std::string file_part(const std::string& path);

// Where the converted copy of `path` goes: the directory part, the file part
// with every "." + extension removed, then "_new.zpm". Track 1.zpm becomes
// Track 1_new.zpm, demo.zpm.zpm becomes demo_new.zpm, song.bin song_new.zpm.
std::string converted_file_name(const std::string& path);
// The k-th name to try for the converted copy when an unrelated file already
// holds the first: k = 0 is converted_file_name, then NAME_new-2.zpm, -3 ...
std::string converted_file_candidate(const std::string& path, int k);

// A level as a meter value: nearest integer, halves to even, clipped to 0..100.
int meter_value(float level);

}  // namespace zpm::app
