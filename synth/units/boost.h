// Bass boost of a channel: a low-shelf biquad at 150 Hz with shelf slope 1.
// "Boost" b sets the shelf gain to 2^(b / 64): 0 dB at 0 (the boost is then
// off and keeps its state), about +11.9 dB at 127.
#pragma once

#include <cstdint>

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

}  // namespace zpm
