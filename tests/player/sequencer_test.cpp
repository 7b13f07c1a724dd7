// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The sequencer's event streams and timing, read straight from the stream
// buffer after each tick.
#include <gtest/gtest.h>

#include "player/player_state.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::SongBuilder;
using Stream = std::vector<uint8_t>;

// Loads the song and returns the streams of its ticks with their times.
struct Tick {
    int32_t time;
    Stream stream;
};

std::vector<Tick> ticks_of(const std::vector<uint8_t>& image, size_t limit = 100) {
    auto p = player_create_seeded(0);
    EXPECT_EQ(player_load_image(*p, image), LoadResult::loaded) << player_load_reason(*p);
    player_reset(*p);
    p->seq.play_state = kPlaying;
    std::vector<Tick> out;
    while (p->seq.play_state == kPlaying && out.size() < limit) {
        player_tick(*p);
        const auto& s = p->seq.stream;
        size_t n = 0;
        while (s[n] != 0xFD) ++n;
        out.push_back({p->seq.current_time, Stream(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n + 1))});
    }
    return out;
}

TEST(Sequencer, ChordGoesOutWithOneStatusByte) {
    const auto t = ticks_of(SongBuilder().note(2, 0, 60, 90).note(2, 0, 64, 91).note(2, 0, 67, 92).build());
    ASSERT_GE(t.size(), 1u);
    EXPECT_EQ(t[0].stream, (Stream{0x92, 60, 90, 64, 91, 67, 92, 0xFD}));
}

TEST(Sequencer, ControllersOfOneChannelShareTheStatus) {
    const auto t = ticks_of(SongBuilder()
                                .note(3, 0, 60, 1)
                                .controller(3, 50, 1, 11)
                                .controller(3, 50, 2, 22)
                                .note(3, 100, 60, 0)
                                .build());
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[1].time, 50);
    EXPECT_EQ(t[1].stream, (Stream{0xB3, 1, 11, 2, 22, 0xFD}));
}

TEST(Sequencer, ValuesAreDeltaDecodedPerPlane) {
    const auto t = ticks_of(SongBuilder()
                                .note(0, 0, 60, 100)
                                .note(0, 10, 62, 100)
                                .note(0, 20, 60, 0)
                                .note(0, 30, 62, 0)
                                .build());
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].stream, (Stream{0x90, 62, 100, 0xFD}));
    EXPECT_EQ(t[3].stream, (Stream{0x90, 62, 0, 0xFD}));
}

TEST(Sequencer, TempoOnlyTickSendsEndMarkerAlone) {
    const auto t = ticks_of(SongBuilder().tempo(0, 500000).tempo(100, 250000).note(0, 0, 60, 1).note(0, 200, 60, 0).build());
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].time, 100);
    EXPECT_EQ(t[1].stream, Stream{0xFD});
}

TEST(Sequencer, TwoProgramChangesOnOneTickGoOutInTwoStreams) {
    const auto t = ticks_of(
        SongBuilder().note(0, 0, 60, 1).program(0, 100, 1).program(0, 100, 2).note(0, 300, 60, 0).build());
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].time, 100);
    EXPECT_EQ(t[1].stream, (Stream{0xC0, 1, 0xFD}));
    EXPECT_EQ(t[2].time, 100);
    EXPECT_EQ(t[2].stream, (Stream{0xC0, 2, 0xFD}));
}

TEST(Sequencer, SecondNonNoteEventAtTickZeroIsNeverSent) {
    const auto t = ticks_of(
        SongBuilder().note(0, 0, 60, 1).program(0, 0, 1).program(0, 0, 2).note(0, 100, 60, 0).build());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].stream, (Stream{0xC0, 1, 0x90, 60, 1, 0xFD}));
    EXPECT_EQ(t[1].stream, (Stream{0x90, 60, 0, 0xFD}));
}

TEST(Sequencer, SongWithoutEventsEndsAtTheFirstTick) {
    const auto t = ticks_of(SongBuilder().build());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].time, 0);
    EXPECT_EQ(t[0].stream, Stream{0xFD});
}

TEST(Sequencer, MaxTimeEndsTheSong) {
    const auto t = ticks_of(
        SongBuilder().max_time(150).note(0, 0, 60, 1).note(0, 100, 61, 1).note(0, 200, 62, 1).build());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].time, 100);
}

TEST(Sequencer, FramesUntilNext) {
    struct Case {
        int32_t next, current;
        uint64_t tempo_factor;
        int32_t divisor, rate;
        uint32_t remainder_in;
        bool ok;
        int64_t frames;
        uint32_t remainder_out;
    };
    const Case cases[] = {
        // 500000 us per quarter at 480 ticks: 45.9375 frames a tick, the fraction mostly dropped.
        {1, 0, 500000 * 441, 480 * 10000, 44100, 0, true, 45, 4500000},
        {960, 0, 500000 * 441, 480 * 10000, 44100, 0, true, 44100, 0},
        // The carry comes when the remainders pass 2^32, not the divisor.
        {1, 0, 500000 * 441, 480 * 10000, 44100, 0xFFFFFFFFu, true, 46, 4499999},
        {10, 0, 220500000, 0, 44100, 0, false, 0, 0},
        // A negative time division is a huge unsigned divisor: no fault.
        {10, 0, 220500000, -10000, 44100, 0, true, 0, 2205000000u},
        // Too many frames for the counter.
        {0xFFFFFF, 0, 0x7FFFFFFF, 1, 44100, 0, false, 0, 0},
        // 30000 s of rest: 2^31 frames hold it at 44100 Hz; 96000 Hz counts
        // it in 64 bits rather than calling it a fault.
        {6000, 0, 5000000ull * 441, 10000, 44100, 0, true, 1323000000, 0},
        {6000, 0, 5000000ull * 960, 10000, 96000, 0, true, 2880000000, 0},
        // 50000 s is too long at every rate.
        {10000, 0, 5000000ull * 441, 10000, 44100, 0, false, 0, 0},
        {10000, 0, 5000000ull * 960, 10000, 96000, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t rem = c.remainder_in;
        int64_t frames = -7;
        EXPECT_EQ(player_frames_until_next(c.next, c.current, c.tempo_factor, c.divisor, c.rate, rem, frames), c.ok)
            << c.next << " at " << c.rate;
        if (!c.ok) continue;
        EXPECT_EQ(frames, c.frames) << c.next;
        EXPECT_EQ(rem, c.remainder_out) << c.next;
    }
}

// A long rest: the song that loads at 44100 Hz loads, and lasts as long, at
// every rate; one that is a timing fault at 44100 Hz is one at every rate.
TEST(Sequencer, ALongRestLoadsAlikeAtEveryRate) {
    const struct {
        int32_t rest_ticks;   // of 5 s each
        LoadResult result;
    } cases[] = {
        {6000, LoadResult::loaded},       // 30000 s: past 2^31 frames at 96000 Hz
        {9739, LoadResult::loaded},       // 48695 s: the longest rest 44100 Hz counts
        {9740, LoadResult::load_fault},
    };
    for (const auto& c : cases) {
        const auto image = SongBuilder().time_division(1).tempo(0, 5000000).note(0, 0, 60, 100)
                               .note(0, c.rest_ticks, 60, 0).build();
        for (int32_t rate : {44100, 48000, 88200, 96000}) {
            SCOPED_TRACE(std::to_string(c.rest_ticks) + " ticks at " + std::to_string(rate));
            auto p = player_create_seeded(0);
            ASSERT_TRUE(player_set_rate(*p, rate));
            ASSERT_EQ(player_load_image(*p, image), c.result) << player_load_reason(*p);
            if (c.result == LoadResult::loaded) {
                EXPECT_EQ(player_length_ms(*p), c.rest_ticks * 5000);
            }
        }
    }
}

// A slow tempo plays at 44100 Hz as it always has (the 32-bit tempo
// factor wraps from 9739155 us per quarter on); every other rate plays the
// same tempo, so the song lasts as long.
TEST(Sequencer, ASongLastsAsLongAtEveryRate) {
    const struct {
        int32_t us_per_quarter;
        int32_t length_ms;   // of 4 quarters at 44100 Hz
    } cases[] = {
        {500000, 2000},
        {5000000, 20000},      // 12 bpm: wrapped at 96000 Hz before
        {9739154, 38957},      // the slowest tempo that does not wrap
        {10000000, 1043},      // wraps at 44100 Hz: (10^7 * 441 mod 2^32) / 441 us a quarter
    };
    for (const auto& c : cases) {
        const auto image = SongBuilder().time_division(1).tempo(0, c.us_per_quarter).note(0, 0, 60, 100)
                               .note(0, 4, 60, 0).build();
        for (int32_t rate : {44100, 48000, 88200, 96000}) {
            SCOPED_TRACE(std::to_string(c.us_per_quarter) + " us at " + std::to_string(rate));
            auto p = player_create_seeded(0);
            ASSERT_TRUE(player_set_rate(*p, rate));
            ASSERT_EQ(player_load_image(*p, image), LoadResult::loaded);
            EXPECT_NEAR(player_length_ms(*p), c.length_ms, 1);
        }
    }
    EXPECT_EQ(player_tempo_factor(10000000, 44100), uint32_t(10000000u * 441u));
    EXPECT_EQ(player_tempo_factor(5000000, 96000), 5000000ull * 960);
}

TEST(Sequencer, TimingFaultFailsTheLoad) {
    auto p = player_create_seeded(0);
    EXPECT_EQ(player_load_image(*p, SongBuilder().time_division(0).note(0, 0, 60, 1).note(0, 10, 60, 0).build()),
              LoadResult::load_fault);
    EXPECT_FALSE(player_is_playing(*p));
}

}  // namespace
}  // namespace zpm
