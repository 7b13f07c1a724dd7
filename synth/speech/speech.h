// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Formant speech synthesizer of channel 15: the channel's voice signal is the
// voiced excitation of a parallel formant filter bank that follows a phoneme
// text; notes on channel 15 release the waits written into the text.
//
// A text is read one phoneme at a time: optional decimal digits (a duration
// multiplier), then a phoneme name, compared without regard to case, the
// first name in table order winning. "!" waits for the next note-on, "_" for
// the next note-off; any other character plays the rest frame; at its end the
// text starts again. Each phoneme is one to four frames of the frame table;
// speech_frame moves `target` towards the current frame once per synthesizer
// frame, and speech_render ramps `current` to `target` sample by sample.
#pragma once

#include <climits>
#include <cstdint>

namespace zpm {

inline constexpr int kSpeechTextCount = 64;   // texts the synthesizer keeps
inline constexpr int kSpeechResonatorCount = 7;

// Layout of `current` and `target`: the coefficient triples (a, b, c) of
// R0..R6, then the four source gains.
inline constexpr int kSpeechParamCount = 25;
inline constexpr int kSpeechGainVoice = 21;      // gV
inline constexpr int kSpeechGainAspiration = 22; // gH
inline constexpr int kSpeechGainFrication = 23;  // gF
inline constexpr int kSpeechGainBypass = 24;     // gB

// Step arithmetic stays inside int32: a frame lasts at most this many steps,
// so that steps times the largest speed a controller byte can set (255 - 63)
// still fits. Longer frames (a multiplier beyond kSpeechMaxMultiplier before
// the longest frame) play for this long, over 27 hours at the initial speed.
inline constexpr int32_t kSpeechMaxSpeed = 255 - 63;
inline constexpr int32_t kSpeechMaxSteps = INT32_MAX / kSpeechMaxSpeed;
inline constexpr int32_t kSpeechLongestFrameSteps = 16;
inline constexpr int32_t kSpeechMaxMultiplier = kSpeechMaxSteps / kSpeechLongestFrameSteps;

// Output of a two-pole resonator; its coefficients (a, b, c) are triple k of
// `current` for resonator k, and out_coefficients for the output resonator.
// Keeping them by position rather than by pointer lets a state be copied.
struct SpeechResonator {
    float y1, y2;
};

struct SpeechState {
    float current[kSpeechParamCount];   // in use at the present sample
    float target[kSpeechParamCount];    // to be reached at the frame's end
    SpeechResonator resonators[kSpeechResonatorCount];
    float prev_source;          // previous voiced source sample (frication)
    const char* texts[kSpeechTextCount];
    float formant_scale;        // factor on every resonator frequency
    int32_t speed;              // synthesizer frames per step
    uint32_t noise_seed;
    float noise_lp;
    int32_t step_count;         // synthesizer frames left in the step
    int32_t sub_index;          // frame slot of the phoneme that plays (0..3)
    int32_t steps_left;         // steps left in the frame
    int32_t phoneme;
    int32_t multiplier;
    float progress_scale;       // 1 / (steps of the frame * speed)
    const char* text_start;
    const char* text_pos;       // null: no text, the filter rests
    int32_t prev_frame, cur_frame;
    int32_t wait_note_on, wait_note_off;
    float hp1, hp2;             // the two output high-pass stages
    SpeechResonator out_resonator;
    // Values that depend only on the sample rate, set by speech_set_rate and
    // speech_init.
    int32_t sample_rate;
    float two_pi_over_rate;
    float minus_pi_over_rate;
    float out_coefficients[3];
};

void speech_set_rate(SpeechState& s, int32_t sample_rate);
// Sets every field but the rate values, so speech_set_rate comes first.
void speech_init(SpeechState& s);
// Back to the rest frame; the text position, waits and counters stay.
void speech_reset(SpeechState& s);
// texts: the song's table of 256 text pointers (null entries allowed);
// entries 0..63 are kept, and entry 0 becomes the text that plays.
void speech_set_texts(SpeechState& s, const char* const* texts);
// Controller 4: 0..62 selects a text, 63 and above set the speed (value - 63,
// where 0 counts as 1). Controller 5: formant shift of 2^((value - 64) / 128).
void speech_control(SpeechState& s, int32_t controller, int32_t value);
void speech_note_on(SpeechState& s);
void speech_note_off(SpeechState& s);
// Once per synthesizer frame: advances the text and sets `target`.
void speech_frame(SpeechState& s);
// Replaces n interleaved stereo frames; the left samples are the excitation.
void speech_render(SpeechState& s, float* buffer, int n);
// The filter's signal states to rest, and `current` and `target` to the rest
// frame if either holds a value that is not finite; the text position, the
// timing and the transition carry on.
void speech_clear_filter(SpeechState& s);

// The filter parameters between frames a (at t = 0) and b (at t = 1) with the
// state's formant scale and sample rate.
void speech_interpolate(const SpeechState& s, int frame_a, int frame_b, float t,
                        float out[kSpeechParamCount]);

}  // namespace zpm
