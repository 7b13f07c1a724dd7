// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Values the units derive from the sample rate. Each instance holds its own
// copy, so instances at different rates can render side by side.
#pragma once

#include <cstdint>

namespace zpm {

inline constexpr int kMinSampleRate = 44100;  // below, filter coefficients pass 1
inline constexpr int kMaxSampleRate = 96000;  // above, a frame outgrows the buffers

struct RateConstants {
    float middle_c_step;     // phase step of note 60 with no transposes
    float rate_ratio;        // 44100 / rate
    float boost_sin, boost_cos;  // of 2 pi * 150 Hz / rate (bass boost)
    float dc_coefficient;    // 1 - 126 / rate (DC blockers)
    int32_t frame_length;    // samples per control frame: 128 at 44100 Hz
    float inv_frame_length;  // 1 / frame_length
};

// Computed in double and rounded once, so the values do not depend on the
// caller's floating-point mode.
void rate_constants_init(RateConstants& rc, int32_t sample_rate);

inline RateConstants rate_constants_for(int32_t sample_rate) {
    RateConstants rc{};
    rate_constants_init(rc, sample_rate);
    return rc;
}

}  // namespace zpm
