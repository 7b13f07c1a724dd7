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
    for (int side = 0; side < 2; ++side) {
        float x1 = b.x1[side], x2 = b.x2[side], y1 = b.y1[side], y2 = b.y2[side];
        float* p = buffer + side;
        for (int i = 0; i < n; ++i) {
            // The guard keeps the recursion out of the denormal range in silence.
            const float x = p[2 * i] + kEpsilon;
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            p[2 * i] = y;
        }
        b.x1[side] = x1;
        b.x2[side] = x2;
        b.y1[side] = y1;
        b.y2[side] = y2;
    }
}

}  // namespace zpm
