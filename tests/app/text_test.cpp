// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <gtest/gtest.h>

#include "app/app_text.h"

namespace zpm::app {
namespace {

// Position and length both show whole minutes and seconds, truncated, and minutes never wrap. For
// example, 65432 ms is 65 s, which shows as 01:05. 6000005 ms is 6000 s, which shows as 100:00.
// 61234567 ms is 61234 s, which is 1020 minutes and 34 s. The length is the same text in
// parentheses.
TEST(TimeText, FieldsAsShown) {
    struct Case {
        int64_t ms;
        const char* position;
        const char* length;
    } cases[] = {
        {0, "00:00", "(00:00)"},
        {999, "00:00", "(00:00)"},
        {65432, "01:05", "(01:05)"},
        {600000, "10:00", "(10:00)"},
        {5999999, "99:59", "(99:59)"},
        {6000005, "100:00", "(100:00)"},
        {61234567, "1020:34", "(1020:34)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(position_text(c.ms), c.position) << c.ms;
        EXPECT_EQ(length_text(c.ms), c.length) << c.ms;
    }
}

// Truncates toward zero: 999 ms is still 0 s.
TEST(TimeText, WholeSecondsAreMinutesAndSeconds) {
    EXPECT_EQ(whole_seconds(65432), 65);
    EXPECT_EQ(whole_seconds(6000005), 6000);
    EXPECT_EQ(whole_seconds(999), 0);
}

// Takes the part after the last slash or backslash, whichever kind appears. A leading quoted path
// is unquoted and anything after its closing quote is dropped. A path ending in a separator gives
// an empty name.
TEST(FilePart, TitleLineNames) {
    struct Case {
        const char* path;
        const char* part;
    } cases[] = {
        {"/home/ann/Music/Track 1.zpm", "Track 1.zpm"},
        {"C:\\Music\\Track 1.zpm", "Track 1.zpm"},
        {"song.zpm", "song.zpm"},
        {"\"song.zpm\"", "song.zpm"},
        {"\"/a/b/song.zpm\" extra", "song.zpm"},
        {"/a/dir/", ""},
        {"", ""},
        {"/mixed\\sep/x.zpm", "x.zpm"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_part(c.path), c.part) << c.path;
}

// The expected names keep the directory, even one with a dot in it. They drop the last extension
// of any case, then remove each lowercase .zpm still in the name, and add _new.zpm. For example,
// a.zpm.b.zpm becomes a.zpm.b and then a.b. Song.Zpm.zpm keeps its mixed-case .Zpm.
TEST(ConvertedName, DirectoryThenNameWithoutExtensionThenNew) {
    struct Case {
        const char* path;
        const char* converted;
    } cases[] = {
        {"C:\\Music\\Track 1.zpm", "C:\\Music\\Track 1_new.zpm"},
        {"/music/Track 1.zpm", "/music/Track 1_new.zpm"},
        {"/music/demo.zpm.zpm", "/music/demo_new.zpm"},
        {"/music/song.bin", "/music/song_new.zpm"},
        {"/music/song", "/music/song_new.zpm"},
        {"/my.mods/song.ZPM", "/my.mods/song_new.zpm"},
        {"/m/a.zpm.b.zpm", "/m/a.b_new.zpm"},
        {"/m/Song.Zpm.zpm", "/m/Song.Zpm_new.zpm"},
    };
    for (const Case& c : cases) EXPECT_EQ(converted_file_name(c.path), c.converted) << c.path;
}

// Rounds halves to the even neighbour (0.5 to 0, 1.5 to 2, 2.5 to 2) and clamps to 0 through 100,
// so 250 gives 100 and -3 gives 0.
TEST(MeterValue, NearestHalvesToEvenClipped) {
    struct Case {
        float level;
        int value;
    } cases[] = {{0.0f, 0}, {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {2.51f, 3}, {99.6f, 100}, {250.0f, 100}, {-3.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(meter_value(c.level), c.value) << c.level;
}

}  // namespace
}  // namespace zpm::app
