// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Bass boost of a channel: a low-shelf biquad at 150 Hz with shelf slope 1.
// "Boost" b sets the shelf gain to 2^(b / 64): 0 dB at 0 (the boost is then
// off and keeps its state), about +11.9 dB at 127.
#pragma once

#include <cstdint>

#include "synth/engine_counts.h"
#include "synth/numerics.h"
#include "synth/rate_constants.h"

namespace zpm {

struct BassBoost {
    int32_t enabled;                      // "Boost" rounded; 0 bypasses
    float a1, a2, b0, b1, b2;             // normalised by a0
    float x1[2], x2[2], y1[2], y2[2];     // per side: last two inputs and outputs
};

// Recomputes the coefficients; a value that rounds to 0 disables the boost
// and leaves the old coefficients in place.
void boost_set(BassBoost& b, const RateConstants& rc, float value);
// In place on n interleaved stereo frames; nothing happens while disabled.
void boost_process(BassBoost& b, float* buffer, int n);

// One sample of one side, written once for the unit and the lanes (T float
// or a vector of floats). The guard keeps the recursion out of the denormal
// range in silence.
template <typename T>
inline T boost_step(T in, T b0, T b1, T b2, T a1, T a2, T& x1, T& x2, T& y1, T& y2) {
    const T x = in + kEpsilon;
    const T y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

// Bass boosts of up to four channels side by side, laid out as
// DcStereoLanes: each lane its channel's coefficients and its side's last
// two inputs and outputs.
struct BoostLanes {
    float b0[kLanes], b1[kLanes], b2[kLanes], a1[kLanes], a2[kLanes];
    float x1[kLanes], x2[kLanes], y1[kLanes], y2[kLanes];
};
// A boost into channel j's lanes (2j left, 2j + 1 right), and its state back.
inline void boost_pack(const BassBoost& b, BoostLanes& l, int j) {
    for (int side = 0; side < 2; ++side) {
        const int lane = 2 * j + side;
        l.b0[lane] = b.b0;
        l.b1[lane] = b.b1;
        l.b2[lane] = b.b2;
        l.a1[lane] = b.a1;
        l.a2[lane] = b.a2;
        l.x1[lane] = b.x1[side];
        l.x2[lane] = b.x2[side];
        l.y1[lane] = b.y1[side];
        l.y2[lane] = b.y2[side];
    }
}
inline void boost_unpack(BassBoost& b, const BoostLanes& l, int j) {
    for (int side = 0; side < 2; ++side) {
        const int lane = 2 * j + side;
        b.x1[side] = l.x1[lane];
        b.x2[side] = l.x2[lane];
        b.y1[side] = l.y1[lane];
        b.y2[side] = l.y2[lane];
    }
}

}  // namespace zpm
