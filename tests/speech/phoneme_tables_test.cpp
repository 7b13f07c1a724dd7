// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The phoneme and frame tables: their shape, and the rows the rest of the
// synthesizer leans on (the rest frame, the nasals, the frames no phoneme
// uses, the fallback).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "synth/speech/phoneme_tables.h"

namespace zpm {
namespace {

// Walks only the named rows, which precede the fallback; each name is checked for length, lower
// case and uniqueness before the fallback row is required to be empty.
TEST(PhonemeTable, names_are_one_to_three_lower_case_letters_and_only_the_fallback_has_none) {
    std::set<std::string> names;
    for (int k = 0; k < kNamedPhonemeCount; ++k) {
        const std::string name = kPhonemes[k].name;
        ASSERT_GE(name.size(), 1u) << k;
        ASSERT_LE(name.size(), 3u) << k;
        for (char c : name) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << k;
        // std::set::insert reports false in .second when the name is already present, so any
        // repeat fails here.
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    }
    EXPECT_STREQ(kPhonemes[kFallbackPhoneme].name, "");
}

TEST(PhonemeTable, names_that_begin_with_a_shorter_name_come_before_it) {
    // Otherwise the shorter name would always win and the longer never play.
    for (int k = 0; k < kNamedPhonemeCount; ++k) {
        // Compares every name with each later one: a later name may not extend an earlier one. Row
        // 3 "sh" before row 42 "s" passes; swapped, "sh" would follow "s" and fail.
        for (int j = k + 1; j < kNamedPhonemeCount; ++j) {
            const char* longer = kPhonemes[j].name;
            const char* shorter = kPhonemes[k].name;
            EXPECT_FALSE(std::strlen(longer) > std::strlen(shorter) &&
                         std::strncmp(longer, shorter, std::strlen(shorter)) == 0)
                << longer << " after " << shorter;
        }
    }
}

// Runs over every phoneme, the fallback included, so the frames it alone plays count as used.
TEST(PhonemeTable, frames_fill_the_slots_from_the_front_and_cover_all_but_44_and_64) {
    std::set<int> used;
    for (int k = 0; k < kPhonemeCount; ++k) {
        // Once a -1 is seen, the remaining slots must all be -1; a real frame after a gap fails.
        bool ended = false;
        for (int slot = 0; slot < kPhonemeFrameSlots; ++slot) {
            const int frame = kPhonemes[k].frames[slot];
            if (frame == -1) {
                ended = true;
                continue;
            }
            EXPECT_FALSE(ended) << "phoneme " << k << " slot " << slot;
            ASSERT_GE(frame, 0);
            ASSERT_LT(frame, kSpeechFrameCount);
            used.insert(frame);
        }
        // Each phoneme plays at least one frame, so slot 0 is never -1.
        EXPECT_NE(kPhonemes[k].frames[0], -1) << k;
    }
    for (int frame = 0; frame < kSpeechFrameCount; ++frame)
        EXPECT_EQ(used.count(frame), frame == 44 || frame == 64 ? 0u : 1u) << frame;
}

// Fixed index, name and slot checks for rows picked out: "j" fills all four slots and repeats
// frame 30, and the nameless row 51 plays frame 18.
TEST(PhonemeTable, rows_the_reader_depends_on) {
    struct Row {
        int index;
        const char* name;
        int frames[4];
    };
    const Row rows[] = {{0, "sil", {50, -1, -1, -1}}, {3, "sh", {55, -1, -1, -1}},
                        {9, "ae", {1, -1, -1, -1}},    {42, "s", {54, -1, -1, -1}},
                        {50, "j", {29, 30, 51, 30}},   {51, "", {18, -1, -1, -1}}};
    for (const Row& r : rows) {
        EXPECT_STREQ(kPhonemes[r.index].name, r.name);
        for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(kPhonemes[r.index].frames[slot], r.frames[slot]);
    }
}

// Every amplitude is at most 0 and ab and a56 strictly below it; dur 5 and rank 31 are pinned as
// well.
TEST(FrameTable, the_rest_frame_is_silent) {
    const SpeechFrame& rest = kSpeechFrames[kRestFrame];
    for (int16_t db : {rest.av, rest.ah, rest.af, rest.a1, rest.a2, rest.a3, rest.a4, rest.an})
        EXPECT_LE(db, 0);
    EXPECT_LT(rest.ab, 0);
    EXPECT_LT(rest.a56, 0);
    EXPECT_EQ(rest.dur, 5);
    EXPECT_EQ(rest.rank, 31);
}

TEST(FrameTable, the_nasal_resonator_moves_only_for_the_nasals) {
    for (int frame = 0; frame < kSpeechFrameCount; ++frame) {
        // Only frames 36 to 38 may move fn away from 270, and each of them must.
        const bool nasal = frame == 36 || frame == 37 || frame == 38;   // m, n, ng
        if (!nasal) EXPECT_EQ(kSpeechFrames[frame].fn, 270) << frame;
        else EXPECT_NE(kSpeechFrames[frame].fn, 270) << frame;
    }
}

// Frame 1 is the frame row 9 ("ae") plays; its formants, bandwidths, gains, dur and rank are
// pinned field by field.
TEST(FrameTable, sample_rows) {
    const SpeechFrame& ae = kSpeechFrames[1];
    EXPECT_EQ((std::array<int, 7>{ae.f1, ae.b1, ae.f2, ae.b2, ae.f3, ae.b3, ae.fn}),
              (std::array<int, 7>{790, 130, 1780, 90, 2500, 150, 270}));
    EXPECT_EQ((std::array<int, 12>{ae.av, ae.ah, ae.af, ae.ab, ae.a1, ae.a2, ae.a3, ae.a4, ae.an,
                                   ae.a56, ae.dur, ae.rank}),
              (std::array<int, 12>{62, 0, 0, -19, 64, 61, 52, 45, -16, -1, 5, 2}));
    const SpeechFrame& last = kSpeechFrames[68];
    EXPECT_EQ((std::array<int, 19>{last.f1, last.b1, last.f2, last.b2, last.f3, last.b3, last.fn,
                                   last.av, last.ah, last.af, last.ab, last.a1, last.a2, last.a3,
                                   last.a4, last.an, last.a56, last.dur, last.rank}),
              (std::array<int, 19>{280, 60, 1720, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 38, 38, 50,
                                   30, 25, 4, 20}));
    EXPECT_EQ(kSpeechFrames[52].rank, 10);
    // Frames 8 and 51 both have dur 0.
    EXPECT_EQ(kSpeechFrames[8].dur, 0);
    EXPECT_EQ(kSpeechFrames[51].dur, 0);
}

}  // namespace
}  // namespace zpm
