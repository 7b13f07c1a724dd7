// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Cost of the speech synthesizer per synthesizer frame (128 samples at
// 44100 Hz): the per-frame text step with its target computation, and the
// sample loop of the filter bank.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "synth/speech/speech.h"

namespace {

constexpr int kFrameLength = 128;
// The one text the synthesizer is given. It sits in slot 0 of each benchmark's text table.
const char kLyric[] = "hh2eh l2ow w3er l2d sil 4ay s2iy dh4ax s4ah n";

// Zeroes the whole state before setting the rate, initializing and handing over the texts, so no
// field starts with leftover stack contents.
void set_up(zpm::SpeechState& s, const char* const* texts) {
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    zpm::speech_set_rate(s, 44100);
    zpm::speech_init(s);
    zpm::speech_set_texts(s, texts);
}

std::vector<float> voiced_input() {
    // Interleaved stereo. Only the left samples are set, to a sawtooth with a period of 64 that
    // runs from -1 at i = 0 up to 0.96875 at i = 63; the right samples stay 0.
    std::vector<float> input(2 * kFrameLength);
    for (int i = 0; i < kFrameLength; ++i) input[2 * i] = (i % 64) / 32.0f - 1.0f;
    return input;
}

void report_frames(benchmark::State& state) {
    // A value of 1 per iteration, turned into a rate, counts synthesizer frames per second.
    state.counters["frames_per_s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_realtime"] = benchmark::Counter(
        double(kFrameLength) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SpeechFrame(benchmark::State& state) {
    // Only slot 0 is given. The other 255 pointers are null through aggregate initialization.
    const char* texts[256] = {kLyric};
    zpm::SpeechState s;
    set_up(s, texts);
    for (auto _ : state) {
        zpm::speech_frame(s);
        // Keeps the computed targets from being discarded, since this loop produces no samples.
        benchmark::DoNotOptimize(s.target[0]);
    }
    report_frames(state);
}
BENCHMARK(BM_SpeechFrame);

void BM_SpeechRender(benchmark::State& state) {
    const char* texts[256] = {kLyric};
    zpm::SpeechState s;
    set_up(s, texts);
    const std::vector<float> input = voiced_input();
    std::vector<float> buffer(input.size());
    for (auto _ : state) {
        // speech_render writes into the buffer it reads, so the input is restored before each
        // call.
        std::memcpy(buffer.data(), input.data(), sizeof(float) * input.size());
        zpm::speech_render(s, buffer.data(), kFrameLength);
        benchmark::DoNotOptimize(buffer.data());
    }
    report_frames(state);
}
BENCHMARK(BM_SpeechRender);

// What one synthesizer frame of channel 15 costs the speech synthesizer.
void BM_SpeechFrameAndRender(benchmark::State& state) {
    const char* texts[256] = {kLyric};
    zpm::SpeechState s;
    set_up(s, texts);
    const std::vector<float> input = voiced_input();
    std::vector<float> buffer(input.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), input.data(), sizeof(float) * input.size());
        // The frame step runs before the render, as it would on each frame of channel 15.
        zpm::speech_frame(s);
        zpm::speech_render(s, buffer.data(), kFrameLength);
        benchmark::DoNotOptimize(buffer.data());
    }
    report_frames(state);
}
BENCHMARK(BM_SpeechFrameAndRender);

}  // namespace
