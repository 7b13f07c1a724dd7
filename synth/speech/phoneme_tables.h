// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The phoneme and formant-frame tables of the speech synthesizer, as fixed
// data. A phoneme names up to four frames played in order; a frame holds the
// formant frequencies, bandwidths and amplitudes the filter bank moves to, how
// long it lasts and how it is approached (its rank).
#pragma once

#include <cstdint>

namespace zpm {

inline constexpr int kSpeechFrameCount = 69;
inline constexpr int kPhonemeCount = 52;
// Entries 0..50 are found by name; 51 stands in for characters that name no
// phoneme and for the end of the text.
inline constexpr int kNamedPhonemeCount = 51;
inline constexpr int kFallbackPhoneme = 51;
inline constexpr int kPhonemeFrameSlots = 4;
// Frame 18 is the rest: every gain at or near its minimum.
inline constexpr int kRestFrame = 18;

// One target of the filter bank. Frequencies and bandwidths in Hz, amplitudes
// in dB (70 dB is gain 1), duration in steps before the multiplier.
struct SpeechFrame {
    int16_t f1, b1;    // R1
    int16_t f2, b2;    // R2
    int16_t f3, b3;    // R3
    int16_t fn;        // R0, the nasal resonator (bandwidth fixed at 100 Hz)
    int16_t av;        // voicing: scales the channel's voice signal
    int16_t ah;        // aspiration: noise added to the voiced source
    int16_t af;        // frication: noise of the frication branch
    int16_t ab;        // bypass: frication source straight to the output
    int16_t a1, a2, a3, a4;  // amplitudes of R1..R4
    int16_t an;        // amplitude of R0
    int16_t a56;       // amplitude of R5 and R6
    int16_t dur;       // length in steps
    int16_t rank;      // transitions between ranks more than 8 apart jump
};

struct Phoneme {
    char name[4];                       // up to three lower-case letters
    int8_t frames[kPhonemeFrameSlots];  // frame indices, -1 for an empty slot
};

extern const SpeechFrame kSpeechFrames[kSpeechFrameCount];
extern const Phoneme kPhonemes[kPhonemeCount];

}  // namespace zpm
