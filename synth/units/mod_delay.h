// Modulated stereo delay line: the channels' chorus/flanger (2048-sample
// lines) and the global stereo delay (32768-sample lines). Each side reads
// its line at a base delay plus a triangle-modulated offset, interpolating
// linearly between two slots, and writes its input plus the feedback back.
// The left side reads one slot later than the right side for the same base
// delay, so a delay of D samples on the right is D - 1 on the left.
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
    uint32_t phase, phase_step, phase_offset;  // offset: right side's lead
    int32_t depth;         // modulation depth in samples
    float feedback, dry, wet;
};

// Attaches the two lines (length a power of two) and clears them.
void mod_delay_attach(ModDelay& d, float* left_line, float* right_line, int32_t length);
// Write position and phase to 0, both lines cleared.
void mod_delay_init(ModDelay& d);
// params: Amount/Volume, FeedBk, Delay L, Delay R, M. Rate, M.Depth, M.Phase.
// A delay step is (length - 1024) / 128 samples: 8 for a chorus line, 248
// for a stereo-delay line.
void mod_delay_set(ModDelay& d, const RateConstants& rc, const float params[7]);
// Chorus/flanger in place on n interleaved stereo frames. A wet gain of
// exactly 0 leaves signal, lines and phase untouched.
void mod_delay_insert(ModDelay& d, float* buffer, int n);
// Stereo delay: the mono input feeds both sides, which run without the dry
// signal and are added into the interleaved stereo output. Skipped like the
// chorus when the wet gain is exactly 0.
void mod_delay_send(ModDelay& d, const float* input, float* output, int n);

}  // namespace zpm
