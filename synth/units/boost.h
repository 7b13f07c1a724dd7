// Bass boost of a channel: a low-shelf biquad at 150 Hz.
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"

namespace zpm {

struct BassBoost {
    int32_t enabled;
    float a1, a2, b0, b1, b2;
    float x1[2], x2[2], y1[2], y2[2];   // per side
};

void boost_set(BassBoost& b, const RateConstants& rc, float value);
// In place on n interleaved stereo frames.
void boost_process(BassBoost& b, float* buffer, int n);

}  // namespace zpm
