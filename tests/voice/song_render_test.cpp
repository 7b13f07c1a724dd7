// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A whole song through the player: one plain note comes out audible, at its
// pitch, centred, and ends after its release.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/player.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::SongBuilder;

std::vector<float> render_song(const std::vector<uint8_t>& image, int frames) {
    auto p = player_create_seeded(7);
    EXPECT_EQ(player_load_image(*p, image), LoadResult::loaded) << player_load_reason(*p);
    player_play(*p, 0);
    std::vector<float> out(2 * frames);
    // Odd portions: the frame grid, not the caller, decides the sound.
    for (int done = 0; done < frames;) {
        const int n = std::min(333, frames - done);
        player_render(p.get(), out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

std::vector<uint8_t> note_song(uint8_t note) {
    // 480 ticks per quarter at 120 bpm: 960 ticks are one second.
    return SongBuilder()
        .globals(test::neutral_globals())
        .patch(0, test::simple_patch())
        .note(0, 0, note, 100)
        .note(0, 960, note, 0)
        .max_time(1920)
        .build();
}

double rising_crossing_frequency(const std::vector<float>& stereo, int from, int to, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i) {
        const float a = stereo[2 * (i - 1)], b = stereo[2 * i];
        if (a < 0.0f && b >= 0.0f) {
            const double t = (i - 1) + a / double(a - b);
            if (first < 0) first = t;
            else ++crossings;
            last = t;
        }
    }
    return crossings * double(rate) / (last - first);
}

TEST(SongRender, OneNoteSoundsAtItsPitch) {
    struct Case { uint8_t note; double hz; };
    for (const Case c : {Case{69, 220.0}, Case{81, 440.0}, Case{57, 110.0}}) {
        const auto out = render_song(note_song(c.note), 2 * 44100);
        double power = 0.0, side = 0.0;
        for (int i = 4410; i < 39690; ++i) {
            power += out[2 * i] * out[2 * i];
            side += std::fabs(out[2 * i] - out[2 * i + 1]);
        }
        const double rms = std::sqrt(power / (39690 - 4410));
        EXPECT_GT(rms, 0.05) << int(c.note);
        EXPECT_LT(rms, 1.0) << int(c.note);
        EXPECT_LT(side, 1e-3) << int(c.note);  // centred: both sides alike
        EXPECT_NEAR(rising_crossing_frequency(out, 4410, 39690, 44100), c.hz, c.hz * 0.002) << int(c.note);
        // After the release (Release 40 dies within a fraction of a second)
        // only the guard offsets' remains are left.
        float tail = 0.0f;
        for (int i = 80000; i < 2 * 44100; ++i) tail = std::max(tail, std::fabs(out[2 * i]));
        EXPECT_LT(tail, 1e-4f) << int(c.note);
    }
}

TEST(SongRender, SameSeedSameBytes) {
    const auto a = render_song(note_song(64), 20000);
    const auto b = render_song(note_song(64), 20000);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace zpm
