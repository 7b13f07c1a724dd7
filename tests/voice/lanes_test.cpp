// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The voice filters and noise oscillators run in SIMD lanes, and the
// oscillators computed eight samples at a time, must give the scalar unit's
// bits in every lane, with either instruction set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "synth/lanes/lane_kernels.h"
#include "synth/rate_constants.h"
#include "synth/units/distortion.h"
#include "synth/units/oscillator.h"
#include "synth/units/voice_filter.h"

namespace zpm {
namespace {

// A frame at 48 kHz: whole blocks of eight samples and a tail.
constexpr int kFrame = 139;

// A different signal per lane with some movement in it, optionally on top
// of a loud square wave (half a period of 20 samples).
std::vector<float> lane_signal(int lane, float square = 0.0f) {
    std::vector<float> x(kFrame);
    uint32_t s = 1u + 977u * static_cast<uint32_t>(lane);
    for (int i = 0; i < kFrame; ++i) {
        s = s * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f * 0.8f;
        x[i] = noise + ((i / 20) % 2 ? square : -square);
    }
    return x;
}

std::vector<const LaneKernels*> kernel_sets() {
    std::vector<const LaneKernels*> sets{&lane_kernels_sse()};
    if (lane_kernels_have_avx2()) sets.push_back(&lane_kernels_avx2());
    return sets;
}

// Each lane its own mode (all families side by side), or every lane of a
// state-variable filter one mode, with its own cutoff and resonance, in one
// group of lanes and in several side by side. On the loud square wave the
// ladders of lanes 14 and 15 (Cutoff 114, 120) run away and restart from
// rest, in the lanes as in the scalar unit.
TEST(Lanes, FiltersMatchTheScalarUnitBitForBit) {
    const RateConstants rc = rate_constants_for(44100);
    constexpr int kAll = kMaxGroups * kLanes;
    for (const float square : {0.0f, 8.0f})
    for (int first_mode = 1; first_mode <= 7; ++first_mode)
    for (const bool one_mode : {false, true}) {
        const bool ladder = first_mode >= kVcfMoogL;
        if (one_mode && ladder) continue;
        for (const LaneKernels* kern : kernel_sets()) {
            for (int groups = 1; groups <= (ladder ? kMaxGroups : kSvfMaxGroups); ++groups) {
                VoiceFilter scalar[kAll];
                std::vector<float> expected[kAll], x[kAll], y[kAll];
                const float* in[kAll];
                float* out[kAll];
                SvfLanes svf[kMaxGroups]{};
                LadderLanes lad[kMaxGroups]{};
                for (int k = 0; k < groups * kLanes; ++k) {
                    const int mode = ladder ? kVcfMoogL + (first_mode + k) % 2
                                     : one_mode ? first_mode
                                                : 1 + (first_mode + k) % 5;
                    const float params[3] = {static_cast<float>(mode), 30.0f + 6.0f * k, 127.0f - 7.0f * k};
                    vcf_init(scalar[k]);
                    vcf_set(scalar[k], rc, params);
                    svf_pack(scalar[k], svf[k / kLanes], k % kLanes);
                    ladder_pack(scalar[k], lad[k / kLanes], k % kLanes);
                    x[k] = lane_signal(k, square);
                    y[k].assign(kFrame, 0.0f);
                    in[k] = x[k].data();
                    out[k] = y[k].data();
                    expected[k].resize(kFrame);
                    // Two frames, so that the state carried between calls counts.
                    vcf_render(scalar[k], x[k].data(), expected[k].data(), kFrame);
                    vcf_render(scalar[k], x[k].data(), expected[k].data(), kFrame);
                }
                for (int frame = 0; frame < 2; ++frame) {
                    if (ladder) kern->ladder(lad, groups, in, out, kFrame);
                    else kern->svf(svf, groups, in, out, kFrame);
                }
                for (int k = 0; k < groups * kLanes; ++k)
                    for (int i = 0; i < kFrame; ++i)
                        ASSERT_EQ(std::memcmp(&y[k][i], &expected[k][i], sizeof(float)), 0)
                            << "square " << square << ", mode from " << first_mode << (one_mode ? " alone" : "")
                            << ", " << groups << " groups, lane "
                            << k << ", sample " << i;
            }
        }
    }
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Every block waveform, plain and ring-modulated, over colours from 0 to
// 128, notes from the lowest step the blocks take to steps past half a cycle,
// and frame lengths of 44.1 and 48 kHz and a short one, on a buffer that
// holds what earlier oscillators left (FM and ring read it).
TEST(Lanes, OscillatorBlocksMatchTheScalarUnitBitForBit) {
    const RateConstants rc = rate_constants_for(44100);
    struct Note {
        float note, txpose;
    };
    const Note notes[] = {{60, 64}, {-60, 5}, {20, 0}, {100, 127}, {127, 127}, {69, 70}};
    for (const LaneKernels* kern : kernel_sets()) {
        for (int mode : {kOscSawTri, kOscPulse, kOscSin, kOscFm}) {
            for (int ring : {0, 1}) {
                for (float color : {0.0f, 1.0f, 37.0f, 64.0f, 100.0f, 127.0f, 128.0f}) {
                    for (const Note& note : notes) {
                        Oscillator o{};
                        osc_init(o, 1);
                        o.note = note.note;
                        const float params[6] = {static_cast<float>(mode), static_cast<float>(ring), note.txpose,
                                                 70.0f, color, 100.0f};
                        osc_set(o, rc, params);
                        if (!osc_wave_in_blocks(o)) continue;
                        // A phase from nowhere in particular; then phases that put
                        // one lane of the first block exactly on the break point
                        // or on the wrap, where a block starts or stops crossing.
                        std::vector<uint32_t> starts{0x9E3779B9u * static_cast<uint32_t>(mode + 3 * ring) +
                                                     static_cast<uint32_t>(color)};
                        for (uint32_t k = 0; k < kLanes; ++k)
                            starts.insert(starts.end(), {o.break_point - k * o.phase_step, 0u - k * o.phase_step});
                        for (const uint32_t start : starts) {
                            o.phase = start;
                            Oscillator blocks = o;
                            for (int n : {128, 139, 5}) {
                                std::vector<float> expected = lane_signal(n + mode);
                                expected.resize(n);
                                std::vector<float> got = expected;
                                osc_render(o, expected.data(), n, nullptr, nullptr);
                                kern->osc(blocks, got.data(), n);
                                ASSERT_TRUE(same_bits(got, expected))
                                    << "mode " << mode << ", ring " << ring << ", colour " << color << ", note "
                                    << note.note << ", n " << n << ", start phase " << start;
                                ASSERT_EQ(blocks.phase, o.phase);
                            }
                        }
                    }
                }
            }
        }
    }
}

// FM reduces its argument modulo 2 pi: exactly at and around multiples of
// the period (where a zero keeps its sign), up to and past the magnitude
// where the kernel's split reduction gives way to the wide one, over a
// sweep of arguments, and for huge, infinite and NaN inputs, which take the
// library's path.
TEST(Lanes, FmReductionMatchesTheScalarUnitAtItsEdges) {
    const RateConstants rc = rate_constants_for(44100);
    std::vector<float> input;
    for (int k = -200; k <= 200; ++k) {
        // Inputs whose argument 2pi (2b + 1 + p) lands on or beside k periods.
        const float b = (static_cast<float>(k) - 1.0f) / 2.0f;
        input.insert(input.end(), {b, std::nextafter(b, 1e9f), std::nextafter(b, -1e9f)});
    }
    input.insert(input.end(), {1e7f, -1e7f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN, 8388607.5f, -0.0f, 1e-30f});
    uint32_t seed = 1;
    for (int k = 0; k < 4000; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const float scale = k % 4 == 3 ? 90000.0f : 90.0f;   // and now and then far past the split's range
        input.push_back(static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f * scale);
    }
    while (input.size() % 8) input.push_back(0.25f);
    for (const LaneKernels* kern : kernel_sets()) {
        for (uint32_t step : {0u, 4096u, 0x309800u}) {
            Oscillator o{};
            osc_init(o, 0);
            const float params[6] = {static_cast<float>(kOscFm), 0.0f, 64.0f, 64.0f, 64.0f, 128.0f};
            osc_set(o, rc, params);
            o.phase_step = step;
            Oscillator blocks = o;
            std::vector<float> expected = input, got = input;
            const int n = static_cast<int>(input.size());
            osc_render(o, expected.data(), n, nullptr, nullptr);
            kern->osc(blocks, got.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(float)), 0)
                    << "input " << input[i] << " (sample " << i << "), step " << step << ": " << got[i]
                    << " instead of " << expected[i];
        }
    }
}

// The overdrive's arctangent changes form at 1 and 2 and gives a signed 0
// once its quartic overflows: inputs on and beside those edges, huge,
// infinite, NaN and signed zeros, through both instruction sets.
TEST(Lanes, OverdriveMatchesTheScalarUnitAtItsEdges) {
    const RateConstants rc = rate_constants_for(44100);
    std::vector<float> input;
    for (const float edge : {1.0f, 2.0f, 4.0e9f, 9.0e12f}) {
        for (const float x : {edge, -edge}) {
            input.insert(input.end(), {x, std::nextafter(x, 0.0f), std::nextafter(x, 2.0f * x)});
        }
    }
    input.insert(input.end(), {0.0f, -0.0f, 0.5f, -1.5f, 3.0f, 1e-30f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN, -NAN});
    const std::vector<float> more = lane_signal(1, 3.0f);
    input.insert(input.end(), more.begin(), more.end());   // and a tail that is no whole block
    for (const LaneKernels* kern : kernel_sets()) {
        // Drive 32 and P2 64 pass the inputs on unchanged (gain 1, offset 0).
        for (const auto& [drive, bias] : {std::pair{32.0f, 64.0f}, {0.0f, 70.0f}, {100.0f, 40.0f}}) {
            Distortion d{};
            dist_init(d);
            const float params[4] = {static_cast<float>(kDistOverdrive), drive, 90.0f, bias};
            dist_set(d, rc, params);
            std::vector<float> expected(input.size()), got(input.size());
            const int n = static_cast<int>(input.size());
            dist_render_mono(d, input.data(), expected.data(), n);
            kern->overdrive(d, input.data(), got.data(), n);
            // A NaN's sign and payload are the compiler's choice either way,
            // and no NaN reaches the output: NaN for NaN is enough.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isnan(expected[i]) ? std::isnan(got[i])
                                                    : std::memcmp(&got[i], &expected[i], sizeof(float)) == 0)
                    << "input " << input[i] << " (sample " << i << "), drive " << drive << ": " << got[i]
                    << " instead of " << expected[i];
        }
    }
}

TEST(Lanes, NoiseMatchesTheScalarUnitBitForBit) {
    const RateConstants rc = rate_constants_for(44100);
    constexpr int kAll = kMaxGroups * kLanes;
    for (const LaneKernels* kern : kernel_sets()) {
        for (int groups = 1; groups <= kMaxGroups; ++groups) {
            Oscillator scalar[kAll];
            NoiseLanes lanes[kMaxGroups]{};
            std::vector<float> expected[kAll], y[kAll];
            float* out[kAll];
            for (int k = 0; k < groups * kLanes; ++k) {
                osc_init(scalar[k], k % 3);
                scalar[k].note = 40.0f + 4.0f * k;
                const float params[6] = {static_cast<float>(kOscNoise), 0.0f, 10.0f + 7.0f * k, 64.0f,
                                         8.0f * k, 30.0f + 6.0f * k};
                osc_set(scalar[k], rc, params);
                noise_pack(scalar[k], lanes[k / kLanes], k % kLanes);
                expected[k].assign(2 * kFrame, 0.0f);
                osc_render(scalar[k], expected[k].data(), kFrame, nullptr, nullptr);
                osc_render(scalar[k], expected[k].data() + kFrame, kFrame, nullptr, nullptr);
                y[k].assign(kFrame, 0.0f);
                out[k] = y[k].data();
            }
            for (int frame = 0; frame < 2; ++frame) {
                kern->noise(lanes, groups, out, kFrame);
                for (int k = 0; k < groups * kLanes; ++k)
                    for (int i = 0; i < kFrame; ++i)
                        ASSERT_EQ(std::memcmp(&y[k][i], &expected[k][frame * kFrame + i], sizeof(float)), 0)
                            << groups << " groups, lane " << k << ", frame " << frame << ", sample " << i;
            }
            for (int k = 0; k < groups * kLanes; ++k) {
                Oscillator after = scalar[k];
                noise_unpack(after, lanes[k / kLanes], k % kLanes);
                EXPECT_EQ(after.noise_seed, scalar[k].noise_seed);
                EXPECT_EQ(std::memcmp(&after.noise_low, &scalar[k].noise_low, sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(&after.noise_band, &scalar[k].noise_band, sizeof(float)), 0);
            }
        }
    }
}

}  // namespace
}  // namespace zpm
