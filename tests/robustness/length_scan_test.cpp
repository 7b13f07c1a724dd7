// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Songs at the edges of time: the length scan and the seek step through a
// song event by event, so their work follows the file's size and not the
// song's duration, and lengths and positions beyond the int32 range are held
// at its end instead of wrapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/player.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::SongBuilder;

// 45 gaps of 2^24 - 1 ticks at one tick per quarter and 2900 us per
// quarter: each gap is just below 2^31 frames, the whole song about 25 days.
std::vector<uint8_t> very_long_song() {
    SongBuilder b;
    b.time_division(1).tempo(0, 2900);
    for (int k = 0; k <= 45; ++k) b.note(0, k * 0xFFFFFF, 60, k % 2 ? 0 : 100);
    return b.build();
}

TEST(LengthScan, ZeroDeltaFloodsAndSlowTemposScanInFileTime) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int32_t length_ms;
    };
    SongBuilder flood;
    flood.note(0, 0, 60, 100).note(0, 20, 60, 0);
    for (int k = 0; k < 200000; ++k) flood.program(0, 10, static_cast<uint8_t>(k));
    SongBuilder chord;
    for (int k = 0; k < 100000; ++k) chord.note(k % 16, 10, static_cast<uint8_t>(k), k % 3 ? 100 : 0);
    chord.note(0, 20, 60, 0);
    const Case cases[] = {
        // Two gaps of 10 ticks (459 frames each at 500000 us and 480 ticks
        // per quarter); 200000 ticks of 0 frames at tick 10.
        {"zero-delta flood", flood.build(), 21},
        // 100000 notes on tick 10, the last one at tick 20: one gap.
        {"huge chord", chord.build(), 10},
        // One gap of 2^24 - 1 ticks at one microsecond per quarter note.
        {"slow gap", SongBuilder().time_division(1).max_time(INT32_MAX).tempo(0, 1).note(0, 0, 60, 100)
                         .note(0, 0xFFFFFF, 60, 0).build(),
         16777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = player_create_seeded(1);
        ASSERT_EQ(player_load_image(*p, c.image), LoadResult::loaded) << player_load_reason(*p);
        EXPECT_EQ(player_length_ms(*p), c.length_ms);
    }
}

TEST(LengthScan, LengthBeyondTheInt32RangeIsHeldAtItsEnd) {
    auto p = player_create_seeded(1);
    ASSERT_EQ(player_load_image(*p, very_long_song()), LoadResult::loaded) << player_load_reason(*p);
    EXPECT_EQ(player_length_ms(*p), INT32_MAX);
}

TEST(LengthScan, SeeksFarPastTheEndKeepPositionsInRange) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {{"short song", test::one_note_song()}, {"very long song", very_long_song()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = player_create_seeded(1);
        ASSERT_EQ(player_load_image(*p, c.image), LoadResult::loaded) << player_load_reason(*p);
        player_play(*p, INT32_MAX);
        std::vector<float> buffer(2 * 1024);
        for (int k = 0; k < 4; ++k) player_render(p.get(), buffer.data(), 1024);
        EXPECT_GE(player_position_ms(*p), 0);
        EXPECT_FALSE(player_is_playing(*p) && player_position_ms(*p) < 0);
    }
}

TEST(LengthScan, RenderIgnoresCountsBelowOne) {
    auto p = player_create_seeded(1);
    ASSERT_EQ(player_load_image(*p, test::one_note_song()), LoadResult::loaded);
    player_play(*p, 0);
    float buffer[2] = {7.0f, 7.0f};
    player_render(p.get(), buffer, 0);
    player_render(p.get(), buffer, -5);
    EXPECT_EQ(player_position_ms(*p), 0);
    EXPECT_EQ(buffer[0], 7.0f);
}

}  // namespace
}  // namespace zpm
