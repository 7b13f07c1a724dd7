// The voice filters run in SIMD lanes must give the scalar unit's bits in
// every lane, with either instruction set.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "synth/lanes/lane_kernels.h"
#include "synth/rate_constants.h"
#include "synth/units/voice_filter.h"

namespace zpm {
namespace {

constexpr int kFrame = 128;

// A different signal per lane with some movement in it.
std::vector<float> lane_signal(int lane) {
    std::vector<float> x(kFrame);
    uint32_t s = 1u + 977u * static_cast<uint32_t>(lane);
    for (float& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f * 0.8f;
    }
    return x;
}

std::vector<const LaneKernels*> kernel_sets() {
    std::vector<const LaneKernels*> sets{&lane_kernels_sse()};
    if (lane_kernels_have_avx2()) sets.push_back(&lane_kernels_avx2());
    return sets;
}

TEST(Lanes, FiltersMatchTheScalarUnitBitForBit) {
    const RateConstants rc = rate_constants_for(44100);
    // Each lane its own mode (all families side by side), cutoff and resonance.
    for (int first_mode = 1; first_mode <= 7; ++first_mode) {
        for (const LaneKernels* kern : kernel_sets()) {
            VoiceFilter scalar[kLanes], laned[kLanes];
            std::vector<float> expected[kLanes];
            std::vector<float> x(kLanes * kFrame), y(kLanes * kFrame);
            const bool ladder = first_mode >= kVcfMoogL;
            SvfLanes svf{};
            LadderLanes lad{};
            for (int k = 0; k < kLanes; ++k) {
                const int mode = ladder ? kVcfMoogL + (first_mode + k) % 2 : 1 + (first_mode + k) % 5;
                const float params[3] = {static_cast<float>(mode), 30.0f + 12.0f * k, 127.0f - 15.0f * k};
                vcf_init(scalar[k]);
                vcf_set(scalar[k], rc, params);
                laned[k] = scalar[k];
                const auto in = lane_signal(k);
                expected[k].resize(kFrame);
                // Two frames, so that the state carried between calls counts.
                vcf_render(scalar[k], in.data(), expected[k].data(), kFrame);
                vcf_render(scalar[k], in.data(), expected[k].data(), kFrame);
                for (int i = 0; i < kFrame; ++i) x[i * kLanes + k] = in[i];
                svf.freq[k] = laned[k].freq;
                svf.damp[k] = laned[k].damp;
                svf.pick[k] = mode;
                lad.pole_feedback[k] = laned[k].pole_feedback;
                lad.pole_gain[k] = laned[k].pole_gain;
                lad.feedback[k] = laned[k].feedback;
                lad.high[k] = mode == kVcfMoogH;
            }
            for (int frame = 0; frame < 2; ++frame) {
                if (ladder) kern->ladder(lad, x.data(), y.data(), kFrame);
                else kern->svf(svf, x.data(), y.data(), kFrame);
            }
            for (int k = 0; k < kLanes; ++k)
                for (int i = 0; i < kFrame; ++i)
                    ASSERT_EQ(std::memcmp(&y[i * kLanes + k], &expected[k][i], sizeof(float)), 0)
                        << "mode from " << first_mode << ", lane " << k << ", sample " << i;
        }
    }
}

}  // namespace
}  // namespace zpm
