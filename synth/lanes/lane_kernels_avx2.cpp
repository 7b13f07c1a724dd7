// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The lane kernels compiled for AVX2 (this file only; no FMA, which would
// round differently). Called only where the processor has AVX2.
#include "synth/lanes/lane_effects_impl.h"
#include "synth/lanes/lane_kernels_impl.h"

namespace zpm {

const LaneKernels& lane_kernels_avx2() {
    static constexpr LaneKernels kernels{svf, ladder, voice_out, noise, dc_stereo, boost, peak_meter, osc,
                                        overdrive, chorus, stereo_delay, reverb, sum_rows};
    return kernels;
}

}  // namespace zpm
