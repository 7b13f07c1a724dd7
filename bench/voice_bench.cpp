// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Cost of the voice units per sample, each mode on its own, and of whole
// voices per voice-sample (parameter update, tick and render of every frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "support/song_builder.h"
#include "synth/counter_source.h"
#include "synth/rate_constants.h"
#include "synth/units/dc_filter.h"
#include "synth/units/distortion.h"
#include "synth/units/oscillator.h"
#include "synth/units/voice_filter.h"
#include "synth/voice.h"
#include "synth/voice_batch.h"

namespace {

using namespace zpm;

constexpr int kFrame = 128;

// Returns the constants for 44100 Hz by value, so each benchmark holds its own copy.
RateConstants rate() {
    RateConstants rc{};
    rate_constants_init(rc, 44100);
    return rc;
}

// Reports nanoseconds per processed sample next to the time per frame.
void per_sample(benchmark::State& state, int samples_per_iteration) {
    // kInvert turns the rate into time per sample. For example, 1.28 µs per 128-sample iteration
    // reports 10 ns.
    state.counters["per_sample"] = benchmark::Counter(
        samples_per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A test signal with some movement in it, so that no mode settles.
std::vector<float> signal(int n, int channels = 1) {
    // Holds n * channels floats, so stereo signals come out interleaved.
    std::vector<float> x(n * channels);
    uint32_t s = 1;
    for (auto& v : x) {
        // A linear congruential step with a fixed seed of 1, so every run and every benchmark gets
        // the same samples.
        s = s * 1664525u + 1013904223u;
        // Reading the state as signed and dividing by 2^31 maps it into [-1, 1). Scaling by 0.8
        // keeps the signal within ±0.8.
        v = static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f * 0.8f;
    }
    return x;
}

void BM_Oscillator(benchmark::State& state) {
    const RateConstants rc = rate();
    Oscillator o{};
    osc_init(o, 0);
    o.note = 60.0f;
    // The first parameter takes the benchmark argument, which selects the oscillator mode as
    // listed below. The other parameters stay the same across modes.
    const float params[6] = {static_cast<float>(state.range(0)), 0, 64, 70, 40, 100};
    osc_set(o, rc, params);
    // Interleaved stereo, passed as both aux inputs of the render.
    const auto aux = signal(kFrame, 2);
    auto input = signal(kFrame);
    std::vector<float> buf(kFrame);
    for (auto _ : state) {
        buf = input;  // FM reads the earlier oscillators' sum
        osc_render(o, buf.data(), kFrame, aux.data(), aux.data());
        benchmark::DoNotOptimize(buf.data());
    }
    per_sample(state, kFrame);
}
// 1 Saw/Tri, 2 Pulse, 3 Sin, 4 Noise, 5 FM, 6 AuxA
BENCHMARK(BM_Oscillator)->DenseRange(1, 6);

void BM_VoiceFilter(benchmark::State& state) {
    const RateConstants rc = rate();
    VoiceFilter f{};
    vcf_init(f);
    const float params[3] = {static_cast<float>(state.range(0)), 70, 90};
    vcf_set(f, rc, params);
    const auto input = signal(kFrame);
    std::vector<float> buf(kFrame);
    for (auto _ : state) {
        // The filter reads from a separate constant input, so it needs no refill between
        // iterations.
        vcf_render(f, input.data(), buf.data(), kFrame);
        benchmark::DoNotOptimize(buf.data());
    }
    per_sample(state, kFrame);
}
// 1 Low, 2 Band, 3 High, 4 Notch, 5 All, 6 MoogL, 7 MoogH
BENCHMARK(BM_VoiceFilter)->DenseRange(1, 7);

void BM_DistortionMono(benchmark::State& state) {
    const RateConstants rc = rate();
    Distortion d{};
    dist_init(d);
    const float params[4] = {static_cast<float>(state.range(0)), 50, 90, 40};
    dist_set(d, rc, params);
    const auto input = signal(kFrame);
    std::vector<float> buf(kFrame);
    for (auto _ : state) {
        // As with the voice filter, the input stays untouched and only buf is written.
        dist_render_mono(d, input.data(), buf.data(), kFrame);
        benchmark::DoNotOptimize(buf.data());
    }
    per_sample(state, kFrame);
}
// 1 OD, 2 Clip, 3 Crush, 4 Dec, 5 LPF .. 9 APF, 10 MoL
BENCHMARK(BM_DistortionMono)->DenseRange(1, 10);

void BM_DistortionStereo(benchmark::State& state) {
    const RateConstants rc = rate();
    Distortion d{};
    dist_init(d);
    const float params[4] = {static_cast<float>(state.range(0)), 50, 90, 40};
    dist_set(d, rc, params);
    const auto input = signal(kFrame, 2);
    std::vector<float> buf(2 * kFrame);
    for (auto _ : state) {
        dist_render_stereo(d, input.data(), buf.data(), kFrame);
        benchmark::DoNotOptimize(buf.data());
    }
    per_sample(state, kFrame);  // per stereo frame
}
BENCHMARK(BM_DistortionStereo)->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Arg(10);

void BM_DcFilterMono(benchmark::State& state) {
    const RateConstants rc = rate();
    DcFilter dc;
    dc_init(dc);
    // Filtered in place and never refilled, so each iteration after the first filters the previous
    // iteration's output.
    auto buf = signal(kFrame);
    for (auto _ : state) {
        dc_render_mono(dc, rc.dc_coefficient, buf.data(), kFrame);
        benchmark::DoNotOptimize(buf.data());
    }
    per_sample(state, kFrame);
}
BENCHMARK(BM_DcFilterMono);

void BM_DcFilterStereo(benchmark::State& state) {
    const RateConstants rc = rate();
    DcFilter dc;
    dc_init(dc);
    auto buf = signal(kFrame, 2);
    for (auto _ : state) {
        dc_render_stereo(dc, rc.dc_coefficient, buf.data(), kFrame);
        benchmark::DoNotOptimize(buf.data());
    }
    per_sample(state, kFrame);  // per stereo frame
}
BENCHMARK(BM_DcFilterStereo);

// A whole voice, frame by frame as the engine drives it.
void run_voice(benchmark::State& state, const test::PatchSpec& patch) {
    const RateConstants rc = rate();
    // A fixed seed, so every run of the voice starts the same way.
    CounterSource counter = counter_seeded(1);
    SynthVoice v{};
    voice_init(v, counter);
    float params[kVoiceParamCount];
    for (int i = 0; i < kVoiceParamCount; ++i) params[i] = patch.params[i];
    std::vector<float> voice_buffer(kFrame), voice_buffer2(kFrame), channel(2 * kFrame), aux(2 * kFrame);
    // The same aux buffer is given for both aux inputs.
    const VoiceBuffers buffers{voice_buffer.data(), voice_buffer2.data(), channel.data(), aux.data(), aux.data()};
    voice_set(v, rc, params);
    // Parameters are set once before the note starts. The loop then repeats voice_set, voice_tick
    // and voice_render on every frame, as described above.
    voice_note_on(v, rc, 60, 100);
    for (auto _ : state) {
        voice_set(v, rc, params);
        voice_tick(v, rc);
        voice_render(v, rc, buffers, kFrame);
        benchmark::DoNotOptimize(channel.data());
    }
    per_sample(state, kFrame);
}

void BM_VoiceLight(benchmark::State& state) {
    test::PatchSpec p = test::simple_patch();  // one triangle oscillator
    // Slot 26 is 0 here and 1 in the heavy voice, where it is marked serial.
    p.params[20] = kVcfLow; p.params[21] = 80; p.params[22] = 30;
    p.params[26] = 0;
    run_voice(state, p);
}
BENCHMARK(BM_VoiceLight);

void BM_VoiceHeavy(benchmark::State& state) {
    test::PatchSpec p = test::simple_patch();
    // Three oscillators in the saw/tri, pulse and sine modes, against the single oscillator of the
    // light voice.
    p.params[2] = kOscSawTri; p.params[6] = 30; p.params[7] = 80;
    p.params[8] = kOscPulse;  p.params[11] = 70; p.params[12] = 50; p.params[13] = 70;
    p.params[14] = kOscSin;   p.params[16] = 76; p.params[19] = 60;
    // Two filters, MoogL and Band, followed by overdrive distortion, so this voice uses more of
    // the units than the light one.
    p.params[20] = kVcfMoogL; p.params[21] = 70; p.params[22] = 90;
    p.params[23] = kVcfBand;  p.params[24] = 60; p.params[25] = 40;
    p.params[26] = 1;         // serial
    p.params[28] = kDistOverdrive; p.params[29] = 50; p.params[30] = 100; p.params[31] = 64;
    run_voice(state, p);
}
BENCHMARK(BM_VoiceHeavy);

}  // namespace
