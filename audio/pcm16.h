// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The one float-to-16-bit conversion of the product: the sound output and
// `zpmplay render --format s16` write the same samples.
#pragma once

#include <cstdint>

#include "synth/numerics.h"

namespace zpm {

inline constexpr float kPcm16Limit = 32600.0f;   // keeps a little headroom below full scale

// Nearest integer of sample * factor (ties to even), limited to -32600..32600.
// The limit is applied before the conversion so that values beyond the int32
// range cannot come out with the wrong sign; NaN gives -32600.
inline int16_t to_pcm16(float sample, float factor) {
    float x = sample * factor;
    if (x > kPcm16Limit) x = kPcm16Limit;
    if (!(x >= -kPcm16Limit)) x = -kPcm16Limit;
    return static_cast<int16_t>(to_int(x));
}

}  // namespace zpm
