// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The decaying peak meters of the channels and the mix: a sample louder than
// the level lifts it to the sample's magnitude, and after every sample the
// level falls by a fixed factor, whatever the rate (60 dB in about 69,000
// samples, 1.6 s at 44.1 kHz).
#pragma once

namespace zpm {

inline constexpr float kPeakMeterDecay = 0.9999f;

// The level after one sample of magnitude `magnitude`. Written once for the
// meters one by one and in the lanes: T is float or a vector of floats.
template <typename T>
inline T peak_meter_step(T magnitude, T level) {
    return (magnitude > level ? magnitude : level) * kPeakMeterDecay;
}

}  // namespace zpm
