// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A song that sings: channel 15 plays two notes under the lyric "!ae_!iy_",
// rendered through the song player. The notes release the text's waits, so
// the first note sings ae and the second iy.
#include <gtest/gtest.h>

#include <cmath>

#include "player/player.h"
#include "speech_fixture.h"
#include "support/song_builder.h"

namespace zpm {
namespace {

using test::dtft_magnitude;
using test::kRate;
using test::rms;

constexpr int kTicksPerQuarter = 480;   // at 120 bpm: 960 ticks a second

std::vector<uint8_t> two_note_song(int channel, const char* lyric) {
    test::SongBuilder b;
    b.time_division(kTicksPerQuarter).tempo(0, 500000);
    b.globals(test::neutral_globals()).patch(0, test::simple_patch());
    b.note(channel, 240, 60, 100).note(channel, 960, 60, 0);     // 0.25 s .. 1.0 s
    b.note(channel, 1200, 60, 100).note(channel, 1920, 60, 0);   // 1.25 s .. 2.0 s
    b.max_time(2160);
    if (lyric) b.text(lyric);
    return b.build();
}

// Left samples of the whole song.
std::vector<double> render(const std::vector<uint8_t>& image) {
    auto p = player_create_seeded(7);
    EXPECT_EQ(player_load_image(*p, image), LoadResult::loaded);
    player_play(*p, 0);
    const int frames = kRate * 9 / 4;
    std::vector<float> buffer(2 * size_t(frames));
    for (int done = 0; done < frames; done += 1000)
        player_render(p.get(), buffer.data() + 2 * done, std::min(1000, frames - done));
    std::vector<double> left(frames);
    for (int i = 0; i < frames; ++i) left[i] = buffer[2 * size_t(i)];
    return left;
}

std::vector<double> window(const std::vector<double>& x, double from_s, double to_s) {
    return {x.begin() + long(from_s * kRate), x.begin() + long(to_s * kRate)};
}

// Energy of x between lo and hi (Hz), on a grid finer than the window's
// resolution.
double band_energy(const std::vector<double>& x, double lo, double hi) {
    double sum = 0.0;
    for (double hz = lo; hz <= hi; hz += 2.0) sum += std::pow(dtft_magnitude(x, hz), 2);
    return sum;
}

// How much of the sound lies around the first formant of ae (790 Hz) rather
// than low, around the first formant of iy (250 Hz) and the fundamental.
double ae_share(const std::vector<double>& x) {
    return band_energy(x, 600, 1000) / band_energy(x, 80, 400);
}

TEST(SpeechSong, channel_15_sings_its_lyric_with_the_notes) {
    // Until the voices make sound there is nothing for the filter to shape.
    if (rms(window(render(two_note_song(0, nullptr)), 0.5, 0.9)) < 1e-4)
        GTEST_SKIP() << "the voices are silent: no excitation for the speech filter";

    const auto sung = render(two_note_song(15, "!ae_!iy_"));
    const auto first = window(sung, 0.5, 0.9), second = window(sung, 1.5, 1.9);
    EXPECT_GT(rms(first), 1e-3);
    EXPECT_GT(rms(second), 1e-3);

    // Without a lyric the filter rests on channel 15: practically silent.
    const auto mute = render(two_note_song(15, nullptr));
    EXPECT_LT(rms(window(mute, 0.5, 0.9)), rms(first) / 30.0);

    // The vowel changes with the second note.
    EXPECT_GT(ae_share(first), 10.0 * ae_share(second));
}

}  // namespace
}  // namespace zpm
