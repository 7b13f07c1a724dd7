// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Whole-song figures: the load with its length scan, and rendering a song,
// reported as frames per second and as a multiple of realtime; the same
// render through libzpm's C API, as embedding programs and zpmplay render
// run it.
#include <benchmark/benchmark.h>

#include "player/player.h"
#include "support/song_builder.h"
#include "zpm/zpm.h"

namespace {

// A busy song: chords on eight channels, one bar each, for a minute at 120 bpm.
std::vector<uint8_t> busy_song() {
    zpm::test::SongBuilder b;
    b.time_division(480);
    const uint8_t chord[4] = {48, 55, 60, 64};
    for (int bar = 0; bar < 30; ++bar) {
        for (int ch = 0; ch < 8; ++ch) {
            for (int k = 0; k < 4; ++k) {
                const uint8_t n = static_cast<uint8_t>(chord[k] + ch % 4 + (bar % 4) * 2);
                b.note(ch, bar * 1920, n, 90);
                b.note(ch, bar * 1920 + 1800, n, 0);
            }
        }
    }
    return b.build();
}

void BM_LoadWithLengthScan(benchmark::State& state) {
    const auto image = busy_song();
    auto p = zpm::player_create_seeded(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zpm::player_load_image(*p, image));
    }
}
BENCHMARK(BM_LoadWithLengthScan)->Unit(benchmark::kMicrosecond);

void BM_RenderSong(benchmark::State& state) {
    const auto image = busy_song();
    auto p = zpm::player_create_seeded(0);
    zpm::player_load_image(*p, image);
    const int32_t frames = static_cast<int32_t>(int64_t{44100} * zpm::player_length_ms(*p) / 1000);
    std::vector<float> buf(2 * 4096);
    for (auto _ : state) {
        zpm::player_play(*p, 0);
        for (int32_t done = 0; done < frames; done += 4096) zpm::player_render(p.get(), buf.data(), 4096);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderSong)->Unit(benchmark::kMillisecond);

template <bool Float>
void BM_LibzpmRender(benchmark::State& state) {
    const auto image = busy_song();
    zpm_song* song = zpm_song_open_memory(image.data(), image.size(), 44100, 0, nullptr, nullptr, 0);
    if (song == nullptr) {
        state.SkipWithError("the song does not load");
        return;
    }
    zpm_song_set_tail_ms(song, 0);
    std::vector<float> f32(2 * 4096);
    std::vector<int16_t> s16(2 * 4096);
    size_t frames = 0;
    for (auto _ : state) {
        zpm_song_seek_ms(song, 0);
        frames = 0;
        for (;;) {
            const size_t n = Float ? zpm_song_render_f32(song, f32.data(), 4096) : zpm_song_render_s16(song, s16.data(), 4096);
            frames += n;
            if (n < 4096) break;
        }
    }
    zpm_song_close(song);
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LibzpmRender<true>)->Name("BM_LibzpmRenderF32")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibzpmRender<false>)->Name("BM_LibzpmRenderS16")->Unit(benchmark::kMillisecond);

}  // namespace
