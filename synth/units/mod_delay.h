// Modulated stereo delay line: the channels' chorus/flanger and the global
// stereo delay.
#pragma once

#include <cstdint>

#include "synth/rate_constants.h"

namespace zpm {

struct ModDelay {
    float* left_line;      // power-of-two length, owned by the instance
    float* right_line;
    int32_t mask;          // line length - 1
    int32_t write_pos;
    int32_t delay_left, delay_right;   // base delays in samples
    uint32_t phase, phase_step, phase_offset;
    int32_t depth;         // modulation depth in samples
    float feedback, dry, wet;
};

// Attaches the two lines (length a power of two) and clears them.
void mod_delay_attach(ModDelay& d, float* left_line, float* right_line, int32_t length);
void mod_delay_init(ModDelay& d);
// params: Amount/Volume, FeedBk, Delay L, Delay R, M. Rate, M.Depth, M.Phase.
void mod_delay_set(ModDelay& d, const RateConstants& rc, const float params[7]);
// Chorus/flanger in place on n interleaved stereo frames.
void mod_delay_insert(ModDelay& d, float* buffer, int n);
// Stereo delay: mono input, outputs added into the interleaved stereo mix.
void mod_delay_send(ModDelay& d, const float* input, float* output, int n);

}  // namespace zpm
