// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The lane kernels for every x86-64 processor, and the run-time choice.
#include "synth/lanes/lane_effects_impl.h"
#include "synth/lanes/lane_kernels_impl.h"

namespace zpm {

const LaneKernels& lane_kernels_sse() {
    static constexpr LaneKernels kernels{svf, ladder, voice_out, noise, dc_stereo, boost, peak_meter, osc,
                                        overdrive, chorus, stereo_delay, reverb, sum_rows};
    return kernels;
}

bool lane_kernels_have_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;  // other processors run the portable build of the kernels
#endif
}

const LaneKernels& lane_kernels() {
    return lane_kernels_have_avx2() ? lane_kernels_avx2() : lane_kernels_sse();
}

}  // namespace zpm
