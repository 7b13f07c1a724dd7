// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Modulated stereo delay line: the channels' chorus/flanger (2048-sample
// lines) and the global stereo delay (32768-sample lines). Each side reads
// its line at a base delay plus a triangle-modulated offset, interpolating
// linearly between two slots, and writes its input plus the feedback back.
// The left side reads one slot later than the right side for the same base
// delay, so a delay of D samples on the right is D - 1 on the left.
#pragma once

#include <cstdint>

#include "synth/numerics.h"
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

// The modulated reads and the frame step are written once, over one frame
// (float samples, int32_t slots, uint32_t phases) or a block of frames side
// by side (the lanes' vectors). The per-type pieces come from a Taps type:
//   slots(w): the write positions of the frames from w on;
//   scale(triangle, depth, whole, fraction): the triangle times the depth
//     as whole slots and a fraction between two of them;
//   read(line, mask, a, y0, y1): slots a and a + 1 of the line;
//   write(line, w, x): the slots from w on take x.
// ModDelayTaps is the one for a single frame.
struct ModDelayTaps {
    static int32_t slots(int32_t w) { return w; }
    static void scale(uint32_t phase, uint32_t depth, int32_t& whole, float& fraction) {
        uint32_t t = phase << 1;                  // triangle: up to 2^31, then back down
        if (phase & 0x80000000u) t = ~t;
        const uint64_t m = uint64_t(t) * depth;
        whole = static_cast<int32_t>(m >> 32);
        fraction = phase_fraction(static_cast<uint32_t>(m));
    }
    static void read(const float* line, int32_t mask, int32_t a, float& y0, float& y1) {
        y0 = line[a];
        y1 = line[(a + 1) & mask];
    }
    static void write(float* line, int32_t w, float x) { line[w] = x; }
};

// Reads one side at base delay `base` (already one more on the right side)
// with the modulation phase `phase`: a triangle scaled by the depth gives
// whole slots and a fraction between two of them.
template <typename Taps, typename T, typename I, typename U>
inline T mod_delay_read(const float* line, int32_t mask, I w, int32_t base, U phase, uint32_t depth) {
    I whole;
    T f;
    Taps::scale(phase, depth, whole, f);
    const I a = (w - (base + whole)) & mask;
    T y0, y1;
    Taps::read(line, mask, a, y0, y1);
    return y0 + (1.0f - f) * (y1 - y0);
}

// A run over frames with the unit's state held in locals: mod_delay_insert
// and mod_delay_send step it frame by frame, the block kernels wherever a
// block of frames cannot go.
struct ModDelayRun {
    explicit ModDelayRun(const ModDelay& d)
        : left(d.left_line), right(d.right_line), mask(d.mask),
          // The right side reads one slot earlier than the left for the same delay.
          base_left(d.delay_left), base_right(d.delay_right + 1),
          step(d.phase_step), offset(d.phase_offset), depth(d.depth),
          wet(d.wet), feedback(d.feedback), w(d.write_pos), phase(d.phase) {}

    // Both sides of the frames from the write position w_at on, at phases
    // ph: the inputs, with the guard value added, give the outputs (dry and
    // wet parts as given, the unit's own in every frame or lane); each
    // line's slots from w_at on take their input plus the feedback. The
    // caller moves the write position and the phase on.
    template <typename Taps, typename T, typename U>
    void sides(T in_left, T in_right, T dry, T wet_part, T feedback_part, int32_t w_at, U ph, T& out_left,
               T& out_right) const {
        const T xl = in_left + kEpsilon;
        const T xr = in_right + kEpsilon;
        const uint32_t d = static_cast<uint32_t>(depth);
        const auto at = Taps::slots(w_at);
        const T dr = mod_delay_read<Taps, T>(right, mask, at, base_right, ph + offset, d);
        out_right = xr * dry + dr * wet_part;
        Taps::write(right, w_at, xr + dr * feedback_part);
        const T dl = mod_delay_read<Taps, T>(left, mask, at, base_left, ph, d);
        out_left = xl * dry + dl * wet_part;
        Taps::write(left, w_at, xl + dl * feedback_part);
    }

    // One frame, and on to the next.
    void frame(float in_left, float in_right, float dry, float& out_left, float& out_right) {
        sides<ModDelayTaps>(in_left, in_right, dry, wet, feedback, w, phase, out_left, out_right);
        phase += step;
        w = (w + 1) & mask;
    }

    void finish(ModDelay& d) const {
        d.write_pos = w;
        d.phase = phase;
    }

    float* left;
    float* right;
    int32_t mask;
    int32_t base_left, base_right;
    uint32_t step, offset;
    int32_t depth;
    float wet, feedback;
    int32_t w;
    uint32_t phase;
};

}  // namespace zpm
