// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/compressor.h"

#include <cmath>
#include <cstring>

#include "synth/numerics.h"

namespace zpm {

namespace {

constexpr float kPeakDecay = 0.9998f;
constexpr float kLookAheadStep = 44.1f;   // samples per "LkAhead" step (1 ms at 44100 Hz)
constexpr float kRmsScale = 0x1.6a09e6p-7f;  // 1 / sqrt(8192): RMS over the window
constexpr int32_t kHistoryMask = kCompressorHistoryFrames - 1;
// The line uses look-ahead length + 1 slots.
constexpr int32_t kMaxLookAhead = kCompressorLookAheadFrames - 1;

// Root of a running sum of squares. Rounding can leave the sum a little
// below zero once the signal has gone silent; the root of such a sum would
// be NaN and stick in the gain for good, so it is taken at zero instead.
inline float rms_root(float sum) { return sqrtf(sum > 0.0f ? sum : 0.0f); }

// The detectors, one frame at a time: each takes frame x (both sides,
// undelayed) and gives each side's level relative to the threshold. The
// state stays in locals until finish.
struct PeakMono {
    explicit PeakMono(const Compressor& c) : inv(c.inverse_threshold), p(c.peak_left) {}
    void operator()(const float* x, float level[2]) {
        const float s = (x[0] + x[1]) * 0.5f;
        p = p * kPeakDecay + kEpsilon;
        if (std::fabs(s) > p) p = std::fabs(s);
        level[0] = level[1] = p * inv;
    }
    void finish(Compressor& c) const { c.peak_left = p; }
    float inv, p;
};

struct RmsMono {
    explicit RmsMono(Compressor& c)
        : inv(c.inverse_threshold), h(c.history), sum(c.rms_sum_left), pos(c.rms_pos) {}
    void operator()(const float* x, float level[2]) {
        const float s = (x[0] + x[1]) * 0.5f + kEpsilon;
        const float sq = s * s;
        sum = sum - h[pos] + sq;
        h[pos] = sq;
        level[0] = level[1] = rms_root(sum) * kRmsScale * inv;
        pos = (pos + 1) & kHistoryMask;
    }
    void finish(Compressor& c) const {
        c.rms_sum_left = sum;
        c.rms_pos = pos;
    }
    float inv;
    float* h;
    float sum;
    int32_t pos;
};

struct PeakStereo {
    explicit PeakStereo(const Compressor& c) : inv(c.inverse_threshold), p{c.peak_left, c.peak_right} {}
    void operator()(const float* x, float level[2]) {
        for (int side = 0; side < 2; ++side) {
            const float a = std::fabs(x[side]);
            p[side] = p[side] * kPeakDecay + kEpsilon;
            if (a > p[side]) p[side] = a;
            level[side] = p[side] * inv;
        }
    }
    void finish(Compressor& c) const {
        c.peak_left = p[0];
        c.peak_right = p[1];
    }
    float inv, p[2];
};

struct RmsStereo {
    explicit RmsStereo(Compressor& c)
        : inv(c.inverse_threshold), h(c.history), sum{c.rms_sum_left, c.rms_sum_right}, pos(c.rms_pos) {}
    void operator()(const float* x, float level[2]) {
        for (int side = 0; side < 2; ++side) {
            const float sq = x[side] * x[side];
            // Here the guard goes into the sum every sample, not into the history.
            sum[side] = sum[side] - h[2 * pos + side] + kEpsilon;
            sum[side] = sum[side] + sq;
            h[2 * pos + side] = sq;
            level[side] = rms_root(sum[side]) * kRmsScale * inv;
        }
        pos = (pos + 1) & kHistoryMask;
    }
    void finish(Compressor& c) const {
        c.rms_sum_left = sum[0];
        c.rms_sum_right = sum[1];
        c.rms_pos = pos;
    }
    float inv;
    float* h;
    float sum[2];
    int32_t pos;
};

// Each frame through the detector, then both sides through the look-ahead
// line and their gains. The detector sees the frame before its gain is
// applied; taking detector and sides frame by frame together lets their
// recursions overlap.
template <typename Detect>
void run(Compressor& c, float* buffer, int n) {
    Detect detect(c);
    const float inv = c.inverse_threshold, out_gain = c.output_gain, ratio = c.ratio;
    const float attack = c.attack, release = c.release;
    const int32_t length = c.look_ahead_length;
    float* line = c.look_ahead;
    int32_t q = c.look_ahead_pos;
    float g[2] = {c.gain_left, c.gain_right};
    for (int i = 0; i < n; ++i) {
        float level[2];
        detect(buffer + 2 * i, level);
        for (int side = 0; side < 2; ++side) {
            float& x = buffer[2 * i + side];
            const float d = line[2 * q + side];
            line[2 * q + side] = x * inv;
            const float v = d * out_gain;
            const float e = level[side];
            const float target = e < 1.0f ? 1.0f : 1.0f / ((e - 1.0f) * ratio + 1.0f);
            g[side] = g[side] + (target - g[side]) * (target < g[side] ? attack : release);
            x = v * g[side];
        }
        if (++q > length) q = 0;
    }
    detect.finish(c);
    c.gain_left = g[0];
    c.gain_right = g[1];
    c.look_ahead_pos = q;
}

}  // namespace

void compressor_init(Compressor& c) {
    // Remembered mode 0 is part of the sound: a first update to mode 0 (peak,
    // mono) then resets nothing, and the gains rise from 0 with the release.
    c.mode = 0;
    c.remembered_mode = 0;
    c.inverse_threshold = c.ratio = c.output_gain = 0.0f;
    c.attack = c.release = 0.0f;
    c.look_ahead_length = c.look_ahead_pos = 0;
    c.gain_left = c.gain_right = 0.0f;
    c.peak_left = c.peak_right = 0.0f;
    c.rms_pos = 0;
    c.rms_sum_left = c.rms_sum_right = 0.0f;
    std::memset(c.look_ahead, 0, sizeof(c.look_ahead));
    std::memset(c.history, 0, sizeof(c.history));
}

void compressor_set(Compressor& c, const float p[9]) {
    // Mode 0 (Off) becomes 5 via the wrap of -1; Couple adds the stereo bit.
    c.mode = ((to_int(p[0]) - 1) & 5) + 2 * to_int(p[1]);
    if (c.mode != c.remembered_mode) {
        c.remembered_mode = c.mode;
        std::memset(c.history, 0, sizeof(c.history));
        c.peak_left = c.peak_right = 0.0f;
        c.rms_sum_left = c.rms_sum_right = 0.0f;
        c.gain_left = c.gain_right = 1.0f;
    }
    // Parameter bytes reach the synthesizer unchecked, so a damaged song can
    // ask for more look-ahead than the line holds: cap it at the line.
    const int32_t look_ahead = to_int(p[3] * kLookAheadStep);
    c.look_ahead_length = look_ahead < kMaxLookAhead ? look_ahead : kMaxLookAhead;
    const float threshold = 8.0f * ten_octaves(p[4]);
    c.inverse_threshold = 1.0f / threshold;
    c.ratio = p[5] / 128.0f;
    c.output_gain = exp2f((p[8] - 64.0f) / 16.0f) * (to_int(p[2]) != 0 ? 1.0f : threshold);
    c.attack = exp2f(-12.0f * p[6] / 128.0f);
    c.release = exp2f(-16.0f * p[7] / 128.0f);
}

void compressor_process(Compressor& c, float* buffer, int n) {
    if (c.mode & kCompressorOff) return;
    switch (c.mode & 3) {
    case 0: run<PeakMono>(c, buffer, n); break;
    case 1: run<RmsMono>(c, buffer, n); break;
    case 2: run<PeakStereo>(c, buffer, n); break;
    default: run<RmsStereo>(c, buffer, n); break;
    }
}

}  // namespace zpm
