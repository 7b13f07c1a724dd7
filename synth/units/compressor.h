// Look-ahead compressor with peak or RMS detection, mono or stereo coupling:
// every channel has one, and the sum compressor ends the output chain.
#pragma once

#include <cstdint>

namespace zpm {

inline constexpr int kCompressorLookAheadFrames = 5700;
inline constexpr int kCompressorHistoryFrames = 8192;

struct Compressor {
    int32_t mode;             // bit 0 RMS, bit 1 stereo, bit 2 off
    int32_t remembered_mode;
    float inverse_threshold;
    float ratio;
    float output_gain;
    float attack, release;
    int32_t look_ahead_length;
    int32_t look_ahead_pos;
    float gain_left, gain_right;
    float peak_left, peak_right;
    int32_t rms_pos;
    float rms_sum_left, rms_sum_right;
    float look_ahead[2 * kCompressorLookAheadFrames];
    float history[2 * kCompressorHistoryFrames];
};

void compressor_init(Compressor& c);
// params: Mode, Couple, AutoGain, LkAhead, Threshd, Ratio, Attack, Release, OutGain.
void compressor_set(Compressor& c, const float params[9]);
// In place on n interleaved stereo frames; scratch holds 2n floats.
void compressor_process(Compressor& c, float* buffer, int n, float* scratch);

}  // namespace zpm
