// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The cost of playback as the sound output runs it: the output thread's
// refills (render, conversion, device writes) on ALSA's null device, which
// takes audio as fast as it comes. The figure is CPU seconds of the whole
// process (both threads, user and system) per second of audio played.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "app/sound_player_output.h"
#include "support/song_builder.h"

namespace {

// Chords on eight channels for half a minute at 120 bpm.
std::vector<uint8_t> chord_song() {
    zpm::test::SongBuilder b;
    const uint8_t chord[4] = {48, 55, 60, 64};
    for (int bar = 0; bar < 15; ++bar) {
        for (int ch = 0; ch < 8; ++ch) {
            for (int k = 0; k < 4; ++k) {
                const auto n = static_cast<uint8_t>(chord[k] + ch % 4 + (bar % 4) * 2);
                b.note(ch, bar * 1920, n, 90);
                b.note(ch, bar * 1920 + 1800, n, 0);
            }
        }
    }
    return b.build();
}

double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_PlaybackOnNullDevice(benchmark::State& state) {
    zpm::SoundDevice device;
    device.name = "out";
    device.config = "pcm.out { type null }";
    device.realtime = false;
    zpm::SoundPlayerOutput output(device);
    auto player = zpm::player_create_seeded(0);
    zpm::player_set_output(*player, &output);
    if (zpm::player_load_image(*player, chord_song()) != zpm::LoadResult::loaded || !output.is_open()) {
        state.SkipWithError(output.error().c_str());
        return;
    }
    const int64_t song_frames = int64_t{zpm::player_length_ms(*player)} * zpm::kSoundRate / 1000;
    double cpu = 0.0, audio = 0.0;
    for (auto _ : state) {
        output.lock();
        const int64_t start = output.frames_rendered();
        const double cpu_start = process_cpu_seconds();
        zpm::player_play(*player, 0);
        output.unlock();
        int64_t played = 0;
        while (played < song_frames) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            output.lock();
            played = output.frames_rendered() - start;
            output.unlock();
        }
        cpu += process_cpu_seconds() - cpu_start;
        audio += static_cast<double>(played) / zpm::kSoundRate;
    }
    zpm::player_close(*player);
    state.counters["cpu_s_per_audio_s"] = cpu / audio;
    state.counters["audio_s"] = audio;
}
BENCHMARK(BM_PlaybackOnNullDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
