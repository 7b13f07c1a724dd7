// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Whole example songs as they render offline, as multiples of realtime: on
// one thread, on every core, and on one thread with every voice rendered on
// its own (the engine's plain path, as it was before voices shared SIMD
// lanes) for the ratio. One thread is timed by the process's CPU time, which
// a machine busy with other work disturbs little; every core by the clock.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "player/player_state.h"

namespace {

const char* const kSongs[] = {"demo", "dense", "paper-boats"};

enum class Engine { Lanes, ScalarVoices };

void render_song(benchmark::State& state, const std::string& name, int threads, Engine engine) {
    auto p = zpm::player_create_seeded(0);
    zpm::player_set_threads(*p, threads);
    const std::string path = std::string(ZPM_EXAMPLES_DIR) + "/" + name + ".zpm";
    if (zpm::player_load_file(*p, path) != zpm::LoadResult::loaded) {
        state.SkipWithError((path + ": " + zpm::player_load_reason(*p)).c_str());
        return;
    }
    zpm::synth_set_scalar_voices(*p->synth, engine == Engine::ScalarVoices);
    const int32_t frames = static_cast<int32_t>(int64_t{44100} * zpm::player_length_ms(*p) / 1000);
    std::vector<float> buf(2 * 4096);
    for (auto _ : state) {
        zpm::player_play(*p, 0);
        for (int32_t done = 0; done < frames; done += 4096) zpm::player_render(p.get(), buf.data(), 4096);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

int all_cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const char* song : kSongs) {
        const std::string name = song;
        benchmark::RegisterBenchmark(("BM_Song/" + name + "/scalar_voices").c_str(),
                                     [name](benchmark::State& s) { render_song(s, name, 1, Engine::ScalarVoices); })
            ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("BM_Song/" + name + "/threads:1").c_str(),
                                     [name](benchmark::State& s) { render_song(s, name, 1, Engine::Lanes); })
            ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
        const int cores = all_cores();
        benchmark::RegisterBenchmark(("BM_Song/" + name + "/threads:" + std::to_string(cores)).c_str(),
                                     [name, cores](benchmark::State& s) { render_song(s, name, cores, Engine::Lanes); })
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    return true;
}();

}  // namespace
