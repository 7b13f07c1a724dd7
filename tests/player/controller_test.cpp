// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The playback controller: length, fast-forward, fades, ticks at exact
// frames, and the main VU's running average.
#include <gtest/gtest.h>

#include <thread>

#include "player/player_state.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::SongBuilder;

// Uses EXPECT rather than ASSERT, so a failed load is reported with the player's reason and the
// test still gets the player back.
PlayerPtr loaded(const std::vector<uint8_t>& image) {
    auto p = player_create_seeded(0);
    EXPECT_EQ(player_load_image(*p, image), LoadResult::loaded) << player_load_reason(*p);
    return p;
}

TEST(Controller, LengthOfTwoBeatsIsOneSecond) {
    // At 480 ticks per quarter and 500000 us per quarter, the note-off at tick 960 is two
    // quarters, 1,000,000 us, so 1000 ms.
    auto p = loaded(SongBuilder().time_division(480).note(0, 0, 60, 100).note(0, 960, 60, 0).build());
    EXPECT_EQ(player_length_ms(*p), 1000);
    // Loading alone leaves the player stopped.
    EXPECT_FALSE(player_is_playing(*p));
}

TEST(Controller, LeadingSilenceIsNotCounted) {
    // The events sit at 960 and 1920, yet the length is 1000 ms: the time is counted from the
    // first event, not from tick 0.
    auto p = loaded(SongBuilder().note(0, 960, 60, 100).note(0, 1920, 60, 0).build());
    EXPECT_EQ(player_length_ms(*p), 1000);
}

TEST(Controller, PlayBetweenEventsStartsAtTheEarlierTick) {
    // Events at 0, 480 (0.5 s) and 960 (1 s); start at 700 ms.
    auto p = loaded(SongBuilder().note(0, 0, 60, 100).note(0, 480, 62, 100).note(0, 960, 60, 0).build());
    // 700 ms falls between the event at 500 ms (tick 480) and the one at 1000 ms (tick 960).
    player_play(*p, 700);
    EXPECT_TRUE(player_is_playing(*p));
    // 22050 frames is 500 ms at 44100 Hz, so the position snaps back to the earlier event.
    EXPECT_EQ(p->position_frames, 22050);
    // 700 ms is 30870 frames, so the wait is 13230 frames, measured from the requested time to the
    // event at 44100 frames rather than from the reported position.
    EXPECT_EQ(p->frames_to_tick, 44100 - 30870);
    EXPECT_EQ(player_position_ms(*p), 500);
}

TEST(Controller, PlayBeyondTheEndEntersTheEndedState) {
    auto p = loaded(test::one_note_song());
    player_play(*p, 60000);
    EXPECT_FALSE(player_is_playing(*p));
    EXPECT_EQ(p->seq.play_state, kEnded);
    std::vector<float> buf(2 * 256, 1.0f);
    const int64_t before = p->position_frames;
    // While ended, rendering still advances the position by the requested frame count.
    player_render(p.get(), buf.data(), 256);
    EXPECT_EQ(p->position_frames, before + 256);
}

TEST(Controller, RenderTicksInsideARequest) {
    // 45.9375 frames per tick at 480 ticks and 500000 us; events every 10 ticks.
    SongBuilder b;
    // Forty events 10 ticks apart, alternating on (velocity 90) and off (velocity 0).
    for (int k = 0; k < 40; ++k) b.note(0, 10 * k, static_cast<uint8_t>(40 + k), k % 2 ? 0 : 90);
    auto p = loaded(b.build());
    player_play(*p, 0);
    // Starting at 0 makes the first tick due at once.
    EXPECT_EQ(p->frames_to_tick, 0);
    std::vector<float> buf(2 * 1024);
    player_render(p.get(), buf.data(), 1024);
    EXPECT_EQ(p->position_frames, 1024);
    // 1024 frames hold the ticks at 0, 459, 918 (10 ticks are 459 frames).
    EXPECT_EQ(p->seq.current_time, 20);
    // 10 ticks are 459.375 frames and the fraction is dropped, giving 459. Tick 30 then falls at
    // 1377 frames, 353 frames past the end of the request.
    EXPECT_EQ(p->frames_to_tick, 3 * 459 - 1024);
}

TEST(Controller, FadeOverOneMillisecond) {
    auto p = loaded(test::one_note_song(48000));
    player_play(*p, 0);
    std::vector<float> buf(2 * 64);
    player_render(p.get(), buf.data(), 64);
    // A 1 ms fade at 44100 Hz spans 44.1 frames, so each frame lowers the volume by 1/44.1 of
    // full.
    player_stop(*p, 1);
    EXPECT_FLOAT_EQ(p->fade_step, 1.0f / 44.1f);
    EXPECT_TRUE(player_is_playing(*p));
    std::vector<float> fade(2 * 64);
    // 44 steps of 1/44.1 remove about 0.998 of the volume, so playback continues.
    player_render(p.get(), fade.data(), 44);
    EXPECT_TRUE(player_is_playing(*p));
    // The 45th step reaches exactly zero and the player moves to the stopped state.
    player_render(p.get(), fade.data(), 1);
    EXPECT_FALSE(player_is_playing(*p));
    EXPECT_EQ(p->seq.play_state, kStopped);
    EXPECT_EQ(p->fade_volume, 0.0f);
}

TEST(Controller, SecondFadeStartsFromTheVolumeReached) {
    auto p = loaded(test::one_note_song(48000));
    player_play(*p, 0);
    std::vector<float> buf(2 * 64);
    // 10 ms is 441 frames, so rendering 64 of them leaves the volume only partly lowered.
    player_stop(*p, 10);  // 441 frames
    player_render(p.get(), buf.data(), 64);
    const float reached = p->fade_volume;
    player_stop(*p, 1);
    // The new step is sized so the remaining volume, not full volume, reaches zero in 44.1 frames.
    EXPECT_FLOAT_EQ(p->fade_step, reached / 44.1f);
}

TEST(Controller, LongFadeDoesNotOverflow) {
    auto p = loaded(test::one_note_song());
    player_play(*p, 0);
    // 100000000 ms times 44100 Hz is 4.41e12 frames, so the step is about 2.3e-13.
    player_stop(*p, 100000000);  // 27 hours: ms x rate passes 2^31
    EXPECT_GT(p->fade_step, 0.0f);
    EXPECT_LT(p->fade_step, 1e-9f);
}

TEST(Controller, StopInEndedStateSilencesAtOnce) {
    auto p = loaded(test::one_note_song());
    player_play(*p, 60000);
    // A stop with no fade while ended writes zeros over the whole buffer, including every 0.5
    // placed there beforehand.
    player_stop(*p, 0);
    std::vector<float> buf(2 * 128, 0.5f);
    player_render(p.get(), buf.data(), 128);
    for (float x : buf) ASSERT_EQ(x, 0.0f);
}

TEST(Controller, ControlOperationsWithoutASongDoNothing) {
    // No song is loaded; every call below must leave the player idle and render silence.
    auto p = player_create_seeded(0);
    player_play(*p, 0);
    player_stop(*p, 100);
    player_close(*p);
    EXPECT_FALSE(player_is_playing(*p));
    EXPECT_EQ(player_position_ms(*p), 0);
    std::vector<float> buf(2 * 16, 1.0f);
    player_render(p.get(), buf.data(), 16);
    for (float x : buf) EXPECT_EQ(x, 0.0f);
}

TEST(Controller, FailedLoadClosesThePreviousSong) {
    auto p = loaded(test::one_note_song());
    player_play(*p, 0);
    EXPECT_EQ(player_load_file(*p, "/nonexistent/song.zpm"), LoadResult::not_loaded);
    EXPECT_FALSE(player_is_playing(*p));
    EXPECT_EQ(player_load_file(*p, ""), LoadResult::not_loaded);
    EXPECT_EQ(player_load_image(*p, {}), LoadResult::not_loaded);
}

TEST(Controller, MainVuAveragesOverFifteen) {
    auto p = loaded(test::one_note_song());
    for (int c = 0; c < 16; ++c) {
        p->status.channel_vu[c][0] = 0.1f * static_cast<float>(c);
        p->status.channel_vu[c][1] = 0.0f;
    }
    const float sum = 12.0f;  // 0.1 * (0 + 1 + ... + 15)
    float l = 0.0f, r = 0.0f;
    player_get_main_vu(*p, &l, &r);
    // The first call averages from zero: 12 / 15 = 0.8. Sixteen channels are summed but divided by
    // 15.
    EXPECT_NEAR(l, sum / 15.0f, 1e-5f);
    player_get_main_vu(*p, &l, &r);
    // Each later call adds the previous result before dividing: (0.8 + 12) / 15 ≈ 0.853.
    EXPECT_NEAR(l, (sum / 15.0f + sum) / 15.0f, 1e-5f);
    EXPECT_EQ(r, 0.0f);
}

TEST(Controller, GettersFollowTheRenderThread) {
    auto p = loaded(test::one_note_song(4800));
    player_play(*p, 0);
    std::thread renderer([&] {
        std::vector<float> buf(2 * 4410);
        // 4410 frames is 100 ms at 44100 Hz.
        player_render(p.get(), buf.data(), 4410);
    });
    renderer.join();
    EXPECT_EQ(player_position_ms(*p), 100);
    float l, r;
    player_get_channel_vu(*p, 0, &l, &r);
    EXPECT_GT(l, 0.0f);
    EXPECT_TRUE(player_is_playing(*p));
}

// Frames rendered through the callback until the player calls the song over.
int64_t frames_until_over(SongPlayer& p, int64_t limit) {
    // The count moves in 64-frame blocks, so it can exceed the true end by up to 63 frames; the
    // limit stops a song that is never called over.
    std::vector<float> buf(2 * 64);
    int64_t n = 0;
    while (!player_song_over(p) && n < limit) {
        player_render(&p, buf.data(), 64);
        n += 64;
    }
    return n;
}

TEST(Controller, TheTailEndsTheSongOrSilenceCutsItShort) {
    // One short note and no reverb: silent well before the tail's 3 s.
    const auto song = SongBuilder().patch(0, test::simple_patch()).globals(test::neutral_globals())
                          .note(0, 0, 60, 100).note(0, 96, 60, 0).build();
    // Tick 96 is 100 ms, or 4410 frames. Each upper bound adds one 64-frame block, while the cut
    // case with a 3000 ms tail accepts anywhere from 22050 to 66150 frames after that.
    const struct {
        bool cut;
        int32_t tail_ms;
        int64_t min_frames, max_frames;
    } cases[] = {
        {false, 3000, 4410 + 132300, 4410 + 132300 + 64},
        {false, 0, 4410, 4410 + 64},
        {true, 3000, 4410 + 22050, 4410 + 22050 + 44100},
        {true, 200, 4410 + 8820, 4410 + 8820 + 64},   // the tail ends first
    };
    for (const auto& c : cases) {
        auto p = loaded(song);
        player_set_silent_tail_cut(*p, c.cut);
        player_set_tail_ms(*p, c.tail_ms);
        player_play(*p, 0);
        // 10 s of frames keeps the loop finite.
        const int64_t n = frames_until_over(*p, 10 * 44100);
        EXPECT_GE(n, c.min_frames) << "cut " << c.cut << ", tail " << c.tail_ms;
        EXPECT_LE(n, c.max_frames) << "cut " << c.cut << ", tail " << c.tail_ms;
        EXPECT_TRUE(player_has_ended(*p));
    }
}

TEST(Controller, SeekWhileRenderingOnAnotherThread) {
    SongBuilder b;
    // 200 events on four channels, 60 ticks apart, with every third one an off (velocity 0).
    for (int k = 0; k < 200; ++k) b.note(k % 4, 60 * k, static_cast<uint8_t>(48 + k % 24), k % 3 ? 90 : 0);
    auto p = loaded(b.build());
    player_play(*p, 0);
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        std::vector<float> buf(2 * 512);
        while (!done) player_render(p.get(), buf.data(), 512);
    });
    for (int k = 0; k < 50; ++k) {
        // Seeks wander over 0 to 9999 ms, and the stops alternate between 5 ms fades and instant
        // stops.
        player_play(*p, (k * 137) % 10000);
        (void)player_position_ms(*p);
        (void)player_is_playing(*p);
        player_stop(*p, k % 2 ? 5 : 0);
    }
    done = true;
    renderer.join();
    // No values are checked; the test passes when the concurrent calls finish.
    SUCCEED();
}

}  // namespace
}  // namespace zpm
