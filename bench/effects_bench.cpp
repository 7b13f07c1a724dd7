// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Cost of the effects per control frame (128 samples at 44100 Hz): a channel
// with every effect on, the reverb, the stereo delay, and the sum compressor
// at its longest look-ahead. x_realtime is how many times faster than the
// frame plays.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "synth/channel.h"
#include "synth/global_fx.h"
#include "synth/rate_constants.h"
#include "synth/units/compressor.h"
#include "synth/units/mod_delay.h"

namespace {

// One control frame; the stereo buffers below hold 2 * kFrame floats as interleaved left and right
// pairs, and the mono sends hold kFrame.
constexpr int kFrame = 128;

void set_frame_counters(benchmark::State& state) {
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
    // elapsed time, so this gives seconds of audio per second of work. For example, if an
    // iteration of 128 / 44100 ≈ 2.9 ms of audio takes 29 µs, x_realtime is about 100.
    state.counters["x_realtime"] = benchmark::Counter(
        double(kFrame) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Returns 2 * frames interleaved floats. The left channel is a fast sine shaped by a slow one, and
// the right is a cosine at another rate, so the two channels never match.
std::vector<float> test_signal(int frames, float amplitude) {
    std::vector<float> v(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        v[2 * i] = amplitude * std::sin(0.031f * i) * std::sin(0.0007f * i);
        v[2 * i + 1] = amplitude * std::cos(0.027f * i);
    }
    return v;
}

// Keeps together everything channel_process touches, including the chorus lines that channel_init
// is given as its storage, so those lines live exactly as long as the channel.
struct ChannelRig {
    zpm::RateConstants rc{};
    zpm::SynthChannel ch{};
    std::vector<float> chorus_left = std::vector<float>(zpm::kChorusLineLength);
    std::vector<float> chorus_right = std::vector<float>(zpm::kChorusLineLength);
    std::vector<float> channel = std::vector<float>(2 * kFrame);
    std::vector<float> mix = std::vector<float>(2 * kFrame);
    std::vector<float> reverb = std::vector<float>(kFrame);
    std::vector<float> delay = std::vector<float>(kFrame);
    std::vector<float> aux_a = std::vector<float>(2 * kFrame);
    std::vector<float> aux_b = std::vector<float>(2 * kFrame);
};

void BM_ChannelAllEffects(benchmark::State& state) {
    // The rig and its vectors are allocated on the heap through make_unique.
    auto rig = std::make_unique<ChannelRig>();
    zpm::rate_constants_init(rig->rc, 44100);
    zpm::channel_init(rig->ch, rig->chorus_left.data(), rig->chorus_right.data());
    // ChanVol, aux receives and sends, reverb and delay sends, route, boost,
    // overdrive, chorus with feedback and modulation, RMS stereo compressor.
    const std::array<float, zpm::kChannelParamCount> p = {
        100, 20, 20, 30, 30, 60, 60, 0, 80,
        1, 48, 100, 64,
        96, 80, 3, 4, 70, 40, 90,
        2, 1, 1, 5, 60, 64, 20, 60, 64};
    zpm::channel_set_params(rig->ch, rig->rc, p.data());
    // 64 frames of input, so the loop below can feed a different frame on each iteration.
    const auto input = test_signal(kFrame * 64, 0.4f);
    // The order is stereo channel input, stereo mix output, mono reverb and delay sends, then the
    // two stereo aux buses.
    const zpm::ChannelBuses buses{rig->channel.data(), rig->mix.data(), rig->reverb.data(),
                                  rig->delay.data(), rig->aux_a.data(), rig->aux_b.data()};
    int k = 0;
    for (auto _ : state) {
        // k & 63 wraps the frame index, so iteration 65 reads frame 1 again, at float offset 2 *
        // 128 * 1 = 256. The channel bus is refilled before every call.
        std::copy_n(input.data() + 2 * kFrame * (k++ & 63), 2 * kFrame, rig->channel.data());
        zpm::channel_process(rig->ch, rig->rc, buses, kFrame);
        // Keeps the writes to the mix bus from being dropped as unused.
        benchmark::DoNotOptimize(rig->mix.data());
    }
    set_frame_counters(state);
}
BENCHMARK(BM_ChannelAllEffects);

void BM_Reverb(benchmark::State& state) {
    auto r = std::make_unique<zpm::Reverb>();
    *r = zpm::Reverb{};
    zpm::RateConstants rc{};
    zpm::rate_constants_init(rc, 44100);
    const float p[4] = {64, 64, 32, 127};
    zpm::reverb_set(*r, rc, p);
    std::vector<float> bus(kFrame), mix(2 * kFrame);
    const auto input = test_signal(kFrame, 0.3f);
    // Only the left channel of the test signal goes on the mono send bus. The bus is filled once
    // and never refilled, so every iteration passes the same 128 samples.
    for (int i = 0; i < kFrame; ++i) bus[i] = input[2 * i];
    for (auto _ : state) {
        zpm::reverb_process(*r, bus.data(), mix.data(), kFrame);
        benchmark::DoNotOptimize(mix.data());
    }
    set_frame_counters(state);
}
BENCHMARK(BM_Reverb);

void BM_StereoDelay(benchmark::State& state) {
    // 32768 samples per side. The delay is handed pointers into these vectors, which stay in scope
    // for the whole benchmark.
    std::vector<float> left(32768), right(32768);
    zpm::ModDelay d{};
    zpm::mod_delay_attach(d, left.data(), right.data(), 32768);
    zpm::mod_delay_init(d);
    zpm::RateConstants rc{};
    zpm::rate_constants_init(rc, 44100);
    const float p[7] = {100, 80, 64, 64, 40, 30, 80};
    zpm::mod_delay_set(d, rc, p);
    // A constant send of 0.1 on every sample.
    std::vector<float> bus(kFrame, 0.1f), mix(2 * kFrame);
    for (auto _ : state) {
        zpm::mod_delay_send(d, bus.data(), mix.data(), kFrame);
        benchmark::DoNotOptimize(mix.data());
    }
    set_frame_counters(state);
}
BENCHMARK(BM_StereoDelay);

// Arg: compressor mode (1 Peak, 2 RMS) with stereo coupling, "LkAhead" 127.
void BM_SumCompressorLongestLookAhead(benchmark::State& state) {
    auto c = std::make_unique<zpm::Compressor>();
    *c = zpm::Compressor{};
    zpm::compressor_init(*c);
    // The first slot takes the benchmark argument, so the Arg(1) and Arg(2) registrations differ
    // only in mode.
    const float p[9] = {static_cast<float>(state.range(0)), 1, 1, 127, 70, 80, 30, 60, 64};
    zpm::compressor_set(*c, p);
    const auto input = test_signal(kFrame * 64, 0.8f);
    std::vector<float> buf(2 * kFrame);
    int k = 0;
    for (auto _ : state) {
        // compressor_process gets a single buffer and works on it in place, so buf is reloaded
        // from the cycling input before each call.
        std::copy_n(input.data() + 2 * kFrame * (k++ & 63), 2 * kFrame, buf.data());
        zpm::compressor_process(*c, buf.data(), kFrame);
        benchmark::DoNotOptimize(buf.data());
    }
    set_frame_counters(state);
}
BENCHMARK(BM_SumCompressorLongestLookAhead)->Arg(1)->Arg(2);

}  // namespace
