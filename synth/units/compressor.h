// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Look-ahead compressor with peak or RMS detection, mono or stereo coupling:
// every channel has one, and the sum compressor ends the output chain.
//
// The signal runs through a look-ahead line (delayed by look-ahead length + 1
// samples) while the detector sees it undelayed, so the gain can move before
// a peak arrives. Levels are measured relative to the threshold; above it the
// gain aims at 1 / ((level - 1) * ratio + 1), falling with the attack and
// rising with the release coefficient.
#pragma once

#include <cstdint>

namespace zpm {

inline constexpr int kCompressorLookAheadFrames = 5700;
inline constexpr int kCompressorHistoryFrames = 8192;   // RMS window

inline constexpr int32_t kCompressorRms = 1;      // mode bit: RMS, else peak
inline constexpr int32_t kCompressorStereo = 2;   // mode bit: sides detected apart
inline constexpr int32_t kCompressorOff = 4;      // mode bit: bypassed

struct Compressor {
    int32_t mode;             // bit 0 RMS, bit 1 stereo, bit 2 off
    int32_t remembered_mode;  // mode of the last update; a change resets the detector
    float inverse_threshold;
    float ratio;
    float output_gain;        // includes the threshold when AutoGain is off
    float attack, release;    // smoothing coefficients (1: jump at once)
    int32_t look_ahead_length;
    int32_t look_ahead_pos;   // 0..look_ahead_length
    float gain_left, gain_right;
    float peak_left, peak_right;
    int32_t rms_pos;          // 0..8191
    float rms_sum_left, rms_sum_right;   // running sums of squares
    float look_ahead[2 * kCompressorLookAheadFrames];  // interleaved, input / threshold
    float history[2 * kCompressorHistoryFrames];       // squares in the RMS window
};

// Every field, line and history to 0, the remembered mode included.
void compressor_init(Compressor& c);
// params: Mode, Couple, AutoGain, LkAhead, Threshd, Ratio, Attack, Release, OutGain.
// A new mode clears the detector states and the level history and sets both
// gains to 1; the look-ahead line keeps its contents. "LkAhead" counts 44.1
// samples per step whatever the rate (5601 samples at 127), capped at the
// line's 5699.
void compressor_set(Compressor& c, const float params[9]);
// In place on n interleaved stereo frames. Nothing happens in the Off mode.
void compressor_process(Compressor& c, float* buffer, int n);

}  // namespace zpm
