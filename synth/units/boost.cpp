// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/boost.h"

#include <cmath>

#include "synth/numerics.h"

namespace zpm {

void boost_set(BassBoost& b, const RateConstants& rc, float value) {
    b.enabled = to_int(value);
    if (b.enabled == 0) return;
    // Low shelf with slope 1: A is the square root of the shelf gain.
    const float a = exp2f(value / 128.0f);
    const float c = rc.boost_cos;
    const float k = sqrtf(2.0f * a) * rc.boost_sin;
    const float a0 = (a + 1.0f) + (a - 1.0f) * c + k;
    b.b0 = a * ((a + 1.0f) - (a - 1.0f) * c + k) / a0;
    b.b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * c) / a0;
    b.b2 = a * ((a + 1.0f) - (a - 1.0f) * c - k) / a0;
    b.a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * c) / a0;
    b.a2 = ((a + 1.0f) + (a - 1.0f) * c - k) / a0;
}

void boost_process(BassBoost& b, float* buffer, int n) {
    if (b.enabled == 0) return;
    const float b0 = b.b0, b1 = b.b1, b2 = b.b2, a1 = b.a1, a2 = b.a2;
    // Both sides in one loop: two independent recursions run side by side.
    float x1[2] = {b.x1[0], b.x1[1]}, x2[2] = {b.x2[0], b.x2[1]};
    float y1[2] = {b.y1[0], b.y1[1]}, y2[2] = {b.y2[0], b.y2[1]};
    for (int i = 0; i < n; ++i) {
        for (int side = 0; side < 2; ++side)
            buffer[2 * i + side] =
                boost_step(buffer[2 * i + side], b0, b1, b2, a1, a2, x1[side], x2[side], y1[side], y2[side]);
    }
    for (int side = 0; side < 2; ++side) {
        b.x1[side] = x1[side];
        b.x2[side] = x2[side];
        b.y1[side] = y1[side];
        b.y2[side] = y2[side];
    }
}

}  // namespace zpm
