// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The chorus, the stereo delay and the reverb run eight frames (or eight comb
// lines) at a time, and the output filters in one pass; all must leave the
// scalar units' bits in the output, the lines and every state, with either instruction set, across line wraps,
// short delays (which the blocks leave to the frame-by-frame step) and
// frames that are no whole number of blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "synth/global_fx.h"
#include "synth/lanes/lane_kernels.h"
#include "synth/rate_constants.h"
#include "synth/units/mod_delay.h"

namespace zpm {
namespace {

std::vector<const LaneKernels*> kernel_sets() {
    std::vector<const LaneKernels*> sets{&lane_kernels_sse()};
    if (lane_kernels_have_avx2()) sets.push_back(&lane_kernels_avx2());
    return sets;
}

// n samples of noise with some level, different for every seed.
std::vector<float> noise(int n, uint32_t seed, float level = 0.8f) {
    std::vector<float> x(n);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f * level;
    }
    return x;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Frame lengths in turn: 44.1 and 48 kHz frames, a short one, the longest.
constexpr int kFrames[] = {128, 139, 5, 288, 1, 139};

struct DelayCase {
    int line_length;
    float params[7];   // Amount/Volume, FeedBk, Delay L, Delay R, M. Rate, M.Depth, M.Phase
};

TEST(LaneEffects, ChorusAndStereoDelayMatchTheScalarUnitBitForBit) {
    const RateConstants rc = rate_constants_for(44100);
    const DelayCase cases[] = {
        {2048, {100, 90, 40, 52, 60, 80, 30}},     // a chorus, slow sweep
        {2048, {20, 10, 127, 126, 127, 127, 0}},   // longest delay and depth, fastest sweep
        {2048, {127, 127, 0, 1, 90, 127, 64}},     // the shortest delays: frame by frame
        {2048, {90, 64, 1, 127, 100, 0, 100}},     // one side short, no depth
        {2048, {0, 30, 64, 64, 64, 64, 64}},       // fully wet, negative feedback
        {2048, {64, 90, 50, 50, 50, 50, 50}},      // wet 0: untouched
        {32768, {100, 100, 60, 61, 40, 90, 10}},   // a stereo delay
        {32768, {127, 20, 127, 127, 127, 127, 127}},
    };
    for (const LaneKernels* kern : kernel_sets()) {
        for (const DelayCase& c : cases) {
            for (const bool send : {false, true}) {
                std::vector<float> lines[4];
                for (auto& l : lines) l.assign(c.line_length, 0.0f);
                ModDelay scalar{}, blocks{};
                mod_delay_attach(scalar, lines[0].data(), lines[1].data(), c.line_length);
                mod_delay_attach(blocks, lines[2].data(), lines[3].data(), c.line_length);
                for (ModDelay* d : {&scalar, &blocks}) {
                    mod_delay_init(*d);
                    mod_delay_set(*d, rc, c.params);
                }
                // Enough frames to pass the end of a chorus line more than once.
                for (int frame = 0; frame < 30; ++frame) {
                    const int n = kFrames[frame % 6];
                    const uint32_t seed = static_cast<uint32_t>(frame * 31 + c.line_length);
                    std::vector<float> expected = noise(2 * n, seed), got = expected;
                    if (send) {
                        const std::vector<float> input = noise(n, seed + 7);
                        mod_delay_send(scalar, input.data(), expected.data(), n);
                        kern->stereo_delay(blocks, input.data(), got.data(), n);
                    } else {
                        mod_delay_insert(scalar, expected.data(), n);
                        kern->chorus(blocks, got.data(), n);
                    }
                    ASSERT_TRUE(same_bits(got, expected))
                        << (send ? "delay" : "chorus") << " case delay " << c.params[2] << "/" << c.params[3]
                        << ", line " << c.line_length << ", frame " << frame;
                    ASSERT_EQ(blocks.write_pos, scalar.write_pos);
                    ASSERT_EQ(blocks.phase, scalar.phase);
                }
                EXPECT_TRUE(same_bits(lines[2], lines[0]) && same_bits(lines[3], lines[1]));
            }
        }
    }
}

// After a few frames the bus carries only values near the smallest normal
// float, whose products underflow: both clear the reverb on the same frames.
TEST(LaneEffects, ReverbMatchesTheScalarUnitBitForBit) {
    const RateConstants rc = rate_constants_for(48000);
    const float cases[][4] = {{64, 64, 32, 100}, {127, 0, 127, 127}, {0, 127, 0, 64}, {20, 100, 10, 1}};
    for (const LaneKernels* kern : kernel_sets()) {
        for (const auto& params : cases) {
            auto scalar = std::make_unique<Reverb>(), blocks = std::make_unique<Reverb>();
            for (Reverb* r : {scalar.get(), blocks.get()}) {
                std::memset(r, 0, sizeof(Reverb));
                reverb_set(*r, rc, params);
            }
            int cleared = 0;
            for (int frame = 0; frame < 60; ++frame) {
                const int n = kFrames[frame % 6];
                const std::vector<float> bus = noise(n, frame + 1, frame < 20 ? 0.8f : 1e-37f);
                std::vector<float> expected = noise(2 * n, frame + 99), got = expected;
                reverb_process(*scalar, bus.data(), expected.data(), n);
                kern->reverb(*blocks, bus.data(), got.data(), n);
                ASSERT_TRUE(same_bits(got, expected)) << "Time " << params[0] << ", frame " << frame;
                ASSERT_EQ(std::memcmp(scalar.get(), blocks.get(), sizeof(Reverb)), 0)
                    << "Time " << params[0] << ", frame " << frame;
                bool rest = true;
                for (int32_t p : scalar->pos) rest = rest && p == 0;
                cleared += rest;
            }
            EXPECT_GT(cleared, 0) << "the tail should have underflowed";
        }
    }
}

// The output DC blocker and the post filters in one pass, with the high cut
// open (its own loop) and closed.
TEST(LaneEffects, OutputFiltersInOnePassMatchTheUnitsInTurn) {
    const RateConstants rc = rate_constants_for(44100);
    for (const float high_cut : {127.0f, 90.0f}) {
        DcFilter dc{}, fused_dc{};
        PostFilters post{}, fused_post{};
        const float params[2] = {40.0f, high_cut};
        post_filters_set(post, params);
        fused_post = post;
        for (int frame = 0; frame < 6; ++frame) {
            const int n = kFrames[frame];
            std::vector<float> expected = noise(2 * n, frame + 5), got = expected;
            dc_render_stereo(dc, rc.dc_coefficient, expected.data(), n);
            post_filters_process(post, expected.data(), n);
            output_filters_process(fused_dc, rc.dc_coefficient, fused_post, got.data(), n);
            ASSERT_TRUE(same_bits(got, expected)) << "high cut " << high_cut << ", frame " << frame;
        }
        EXPECT_EQ(std::memcmp(&dc, &fused_dc, sizeof dc), 0);
        EXPECT_EQ(std::memcmp(&post, &fused_post, sizeof post), 0);
    }
}

}  // namespace
}  // namespace zpm
