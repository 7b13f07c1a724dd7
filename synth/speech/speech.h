// Formant speech synthesizer of channel 15: the channel's voice signal is the
// voiced excitation of a parallel formant filter bank that follows a phoneme
// text; notes on channel 15 release the waits written into the text.
#pragma once

#include <cstdint>

namespace zpm {

inline constexpr int kSpeechTextCount = 64;   // texts the synthesizer keeps
inline constexpr int kSpeechParamCount = 25;

struct SpeechResonator {
    const float* coefficients;  // a, b, c
    float y1, y2;
};

struct SpeechState {
    float current[kSpeechParamCount];
    float target[kSpeechParamCount];
    SpeechResonator resonators[7];
    float prev_source;
    const char* texts[kSpeechTextCount];
    float formant_scale;
    int32_t speed;
    uint32_t noise_seed;
    float noise_lp;
    int32_t step_count;
    int32_t sub_index;
    int32_t steps_left;
    int32_t phoneme;
    int32_t multiplier;
    float progress_scale;
    const char* text_start;
    const char* text_pos;
    int32_t prev_frame, cur_frame;
    int32_t wait_note_on, wait_note_off;
    float hp1, hp2;
    SpeechResonator out_resonator;
    // Values that depend only on the sample rate, set by speech_set_rate.
    int32_t sample_rate;
    float two_pi_over_rate;
    float minus_pi_over_rate;
    float out_coefficients[3];
};

void speech_set_rate(SpeechState& s, int32_t sample_rate);
void speech_init(SpeechState& s);
void speech_reset(SpeechState& s);
// texts: the song's table of 256 text pointers (null entries allowed);
// entries 0..63 are kept.
void speech_set_texts(SpeechState& s, const char* const* texts);
void speech_control(SpeechState& s, int32_t controller, int32_t value);
void speech_note_on(SpeechState& s);
void speech_note_off(SpeechState& s);
void speech_frame(SpeechState& s);
// Replaces n interleaved stereo frames; the left samples are the excitation.
void speech_render(SpeechState& s, float* buffer, int n);

}  // namespace zpm
