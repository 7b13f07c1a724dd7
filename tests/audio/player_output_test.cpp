// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The song player on a real output thread: what reaches the device is the
// offline render, and control operations during refills do not race.
#include "app/sound_player_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/pcm16.h"
#include "audio_fixture.h"
#include "player/player.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::read_samples;
using test::temp_path;
using test::wait_until;

// A few bars on three channels with overlapping notes, so that ticks fall
// inside refills and voices sound across them.
std::vector<uint8_t> small_song(int32_t bars) {
    test::SongBuilder b;
    b.globals(test::neutral_globals());
    b.patch(0, test::simple_patch());
    for (int c = 0; c < 3; ++c) b.program(c, 0, 0);
    for (int32_t bar = 0; bar < bars; ++bar) {
        const int32_t t = bar * 1920;
        for (int step = 0; step < 8; ++step) {
            const int32_t on = t + step * 240;
            const auto note = static_cast<uint8_t>(48 + (step * 5 + bar) % 24);
            b.note(step % 3, on, note, static_cast<uint8_t>(60 + step * 8));
            b.note(step % 3, on + 300, note, 0);
        }
    }
    return b.build();
}

int64_t wait_rendered(SoundPlayerOutput& out, int64_t frames) {
    int64_t rendered = 0;
    EXPECT_TRUE(wait_until([&] {
        out.lock();
        rendered = out.frames_rendered();
        out.unlock();
        return rendered >= frames;
    }));
    return rendered;
}

TEST(PlayerOutput, DeviceGetsTheOfflineRender) {
    const std::vector<uint8_t> song = small_song(4);
    const std::string path = temp_path("out.raw");
    SoundPlayerOutput output(test::file_device(path));
    auto player = player_create_seeded(7);
    player_set_output(*player, &output);
    ASSERT_EQ(player_load_image(*player, song), LoadResult::loaded) << player_load_reason(*player);
    ASSERT_TRUE(output.is_open()) << output.error();

    // Until player_play the callback renders silence; note where the song
    // begins in the stream.
    output.lock();
    const int64_t start = output.frames_rendered();
    player_play(*player, 0);
    output.unlock();
    const int64_t end = wait_rendered(output, start + 3 * kSoundRate);
    player_close(*player);
    EXPECT_FALSE(output.is_open());

    auto offline = player_create_seeded(7);
    ASSERT_EQ(player_load_image(*offline, song), LoadResult::loaded);
    player_play(*offline, 0);
    std::vector<float> reference(2 * static_cast<size_t>(end - start));
    // Another block size than the output's: the frame grid alone decides.
    for (int64_t done = 0; done < end - start;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(1000, end - start - done));
        player_render(offline.get(), reference.data() + 2 * done, n);
        done += n;
    }

    const std::vector<int16_t> samples = read_samples(path);
    ASSERT_GE(static_cast<int64_t>(samples.size()), 2 * (kRingFrames + end));
    for (int64_t i = 0; i < 2 * (kRingFrames + start); ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
    int64_t loud = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const int16_t expected = to_pcm16(reference[i], kFullScale);
        loud += expected != 0;
        ASSERT_EQ(samples[2 * (kRingFrames + start) + i], expected) << "sample " << i << " of the song";
    }
    RecordProperty("nonzero_samples", std::to_string(loud));
}

TEST(PlayerOutput, NoOutputWhenTheDeviceFails) {
    SoundDevice missing;
    missing.name = "zpm_no_such_device";
    SoundPlayerOutput output(missing);
    auto player = player_create_seeded(1);
    player_set_output(*player, &output);
    // The song still counts as loaded; the caller sees the device's reason.
    ASSERT_EQ(player_load_image(*player, small_song(1)), LoadResult::loaded);
    EXPECT_FALSE(output.is_open());
    EXPECT_NE(output.error().find("zpm_no_such_device"), std::string::npos) << output.error();
    player_play(*player, 0);
    EXPECT_TRUE(player_is_playing(*player));
    player_close(*player);
}

// Pause (a short fade), resume, seek, volume, reload and reads of position
// and meters, all while the output thread renders. Run it under
// ThreadSanitizer to see that the locks keep the two threads apart.
TEST(PlayerOutput, ControlDuringRefillsDoesNotRace) {
    const std::vector<uint8_t> song = small_song(16);
    SoundPlayerOutput output(test::null_device());
    auto player = player_create_seeded(3);
    player_set_output(*player, &output);
    ASSERT_EQ(player_load_image(*player, song), LoadResult::loaded);
    player_play(*player, 0);
    float main_left = 0.0f, main_right = 0.0f;
    int32_t paused_at = -1;
    int64_t total_rendered = 0;
    for (int step = 0; step < 240; ++step) {
        switch (step % 8) {
        case 0:
            // The render thread moves the position: read it under the lock.
            output.lock();
            paused_at = player_position_ms(*player);
            output.unlock();
            player_stop(*player, 20);
            break;
        case 1:
            if (paused_at >= 0) player_play(*player, paused_at);
            break;
        case 2: player_play(*player, (step * 997) % 20000); break;
        case 3: player_set_volume(*player, (step % 5) / 4.0f); break;
        case 4: player_stop(*player, 0); break;
        case 5: player_play(*player, 1000); break;
        case 6:
            if (step % 48 == 6) {
                output.lock();
                total_rendered += output.frames_rendered();
                output.unlock();
                ASSERT_EQ(player_load_image(*player, song), LoadResult::loaded);
                player_play(*player, 500);
            }
            break;
        default: break;
        }
        output.lock();
        const int32_t position = player_position_ms(*player);
        player_get_main_vu(*player, &main_left, &main_right);
        float l, r;
        player_get_channel_vu(*player, step % 16, &l, &r);
        const bool playing = player_is_playing(*player);
        output.unlock();
        EXPECT_GE(position, 0);
        (void)playing;
        output.kick();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    output.lock();
    total_rendered += output.frames_rendered();
    output.unlock();
    player_close(*player);
    EXPECT_GT(total_rendered, 0);
}

}  // namespace
}  // namespace zpm
