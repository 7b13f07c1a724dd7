// The effects on the whole mix: reverb and stereo delay from their send
// buses, then the output DC filter, the post low/high cut and the sum
// compressor.
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"

namespace zpm {

inline constexpr int kReverbLineTotal =
    1309 + 1635 + 1811 + 1926 + 220 + 74 + 1327 + 1631 + 1833 + 1901 + 205 + 77;

struct Reverb {
    float comb_gain[4];
    float allpass_gain[2];
    float input_gain;
    float damping;
    float low_cut;
    int32_t pos[12];       // left combs 1..4, left all-passes 1..2, right ...
    float comb_state[8];   // left 1..4, right 1..4
    float low_cut_state[2];
    float lines[kReverbLineTotal];
};

// params: Time, HighCut, LowCut, Volume.
void reverb_set(Reverb& r, const RateConstants& rc, const float params[4]);
// Adds the reverb of the mono bus into the interleaved stereo mix; clears the
// reverb's state when its arithmetic underflowed during the frame.
void reverb_process(Reverb& r, const float* bus, float* mix, int n);

struct PostFilters {
    float low_cut, high_cut;           // coefficients
    float low_state[2], high_state[2];  // left, right
};

// params: Low Cut, HighCut.
void post_filters_set(PostFilters& p, const float params[2]);
void post_filters_process(PostFilters& p, float* mix, int n);

}  // namespace zpm
