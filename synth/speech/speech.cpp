// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/speech/speech.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "synth/numerics.h"
#include "synth/speech/phoneme_tables.h"

namespace zpm {

namespace {

// Stands in for a missing text: it plays the rest frame over and over.
constexpr char kEmptyText[] = "";

constexpr int kRankJump = 8;              // wider rank gaps are crossed at once
constexpr float kNasalBandwidth = 100.0f;
constexpr float kR4Frequency = 3200.0f, kR4Bandwidth = 200.0f;
constexpr float kR5Frequency = 4000.0f, kR5Bandwidth = 500.0f;
constexpr float kR6Frequency = 6000.0f, kR6Bandwidth = 800.0f;
constexpr float kOutFrequency = 12000.0f, kOutBandwidth = 4000.0f, kOutGain = 2.0f;
constexpr float kHighPass = 0.012f;       // both output high-pass stages
constexpr int32_t kInitialSpeed = 3;
constexpr int kSpeedController = 4;       // also selects the text
constexpr int kFormantController = 5;
constexpr int32_t kFirstSpeedValue = 63;  // controller 4 values below select texts

// 70 dB is gain 1; every 6 dB doubles it.
float db_gain(float db) { return exp2f((db - 70.0f) / 6.0f); }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// pow(x, y) taken as 2^(y log2 x), with 0 for x = 0.
float power(float x, float y) { return x == 0.0f ? 0.0f : exp2f(y * log2f(x)); }

// Coefficients of a two-pole resonator for a frequency, a bandwidth and a
// gain: a pole pair at radius e^(-pi w / rate) and angle +-2 pi f / rate,
// with `a` scaled so that the gain at DC is g.
void resonator_coefficients(const SpeechState& s, float frequency, float bandwidth, float gain,
                            float* out) {
    const float r = expf(s.minus_pi_over_rate * bandwidth);
    const float c = -(r * r);
    const float b = 2.0f * r * cosf(s.two_pi_over_rate * frequency);
    out[0] = (1.0f - b - c) * gain;
    out[1] = b;
    out[2] = c;
}

float resonate(SpeechResonator& r, const float* coefficients, float x) {
    const float y = coefficients[0] * x + coefficients[1] * r.y1 + coefficients[2] * r.y2;
    r.y2 = r.y1;
    r.y1 = y;
    return y;
}

// White noise in [-1, 1) from a linear congruential generator, through a
// one-pole low-pass that takes the edge off its top octave.
float next_noise(uint32_t& seed, float& lp) {
    seed = noise_step(seed);
    const float n = std::bit_cast<float>((seed >> 9) | std::bit_cast<uint32_t>(2.0f)) - 3.0f;
    lp = n + lp * 0.75f;
    return lp * 0.25f;
}

const char* text_or_empty(const char* text) { return text ? text : kEmptyText; }

bool is_wait(unsigned char c) { return c == '!' || c == '_'; }

// Length of the phoneme name at the start of text, or 0 when the name does
// not fit. Setting bit 0x20 on both sides folds upper-case letters onto lower
// case; a zero byte becomes a space, which no name holds, so the comparison
// never reads past the end of the text.
int match_name(const char* name, const unsigned char* text) {
    int i = 0;
    for (; name[i] != '\0'; ++i) {
        if ((static_cast<unsigned char>(name[i]) | 0x20u) != (text[i] | 0x20u)) return 0;
    }
    return i;
}

// Reads an optional multiplier and a phoneme name at text_pos.
void read_phoneme(SpeechState& s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.text_pos);
    // The number saturates: any multiplier from kSpeechMaxSteps up already
    // makes the longest frame the engine plays.
    int32_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int32_t digit = *p - '0';
        number = number > (kSpeechMaxSteps - digit) / 10 ? kSpeechMaxSteps : number * 10 + digit;
    }
    s.multiplier = number == 0 ? 1 : number;

    s.phoneme = kFallbackPhoneme;
    int length = 0;
    for (int k = 0; k < kNamedPhonemeCount; ++k) {
        length = match_name(kPhonemes[k].name, p);
        if (length > 0) {
            s.phoneme = k;
            break;
        }
    }
    // An unknown character is consumed; the terminating zero stays to be
    // read next, when the text starts again.
    if (length == 0 && *p != '\0') length = 1;
    s.text_pos = reinterpret_cast<const char*>(p + length);
    s.sub_index = 0;
}

// The next item of the text. Returns false when it is a wait.
bool read_item(SpeechState& s) {
    const unsigned char c = static_cast<unsigned char>(*s.text_pos);
    if (is_wait(c)) {
        if (c == '!') s.wait_note_on = 1;
        else s.wait_note_off = 1;
        ++s.text_pos;
        s.steps_left = 0;
        s.step_count = 0;
        return false;
    }
    if (c == '\0') {
        // The text starts again with a rest phoneme whose first step lasts
        // one synthesizer frame; a text that opens with a phoneme plays that
        // phoneme instead, with the same short first step.
        s.multiplier = 1;
        s.step_count = 1;
        s.phoneme = kFallbackPhoneme;
        s.sub_index = 0;
        s.text_pos = s.text_start;
        const unsigned char first = static_cast<unsigned char>(*s.text_start);
        if (first == '\0' || is_wait(first)) return true;
    }
    read_phoneme(s);
    return true;
}

void start_frame(SpeechState& s) {
    s.prev_frame = s.cur_frame;
    s.cur_frame = kPhonemes[s.phoneme].frames[s.sub_index];
    const float duration = static_cast<float>(kSpeechFrames[s.cur_frame].dur);
    const float steps = static_cast<float>(s.multiplier) * duration;
    s.steps_left = steps < static_cast<float>(kSpeechMaxSteps) ? to_int(steps) : kSpeechMaxSteps;
    if (s.steps_left == 0) s.steps_left = 1;
    s.progress_scale = 1.0f / static_cast<float>(s.steps_left * s.speed);
}

}  // namespace

void speech_interpolate(const SpeechState& s, int frame_a, int frame_b, float t,
                        float out[kSpeechParamCount]) {
    const SpeechFrame& a = kSpeechFrames[frame_a];
    const SpeechFrame& b = kSpeechFrames[frame_b];
    auto mix = [t](int16_t x, int16_t y) {
        return lerp(static_cast<float>(x), static_cast<float>(y), t);
    };
    const float scale = s.formant_scale;
    const float a56 = db_gain(mix(a.a56, b.a56));
    resonator_coefficients(s, mix(a.fn, b.fn) * scale, kNasalBandwidth, db_gain(mix(a.an, b.an)),
                           out + 0);
    resonator_coefficients(s, mix(a.f1, b.f1) * scale, mix(a.b1, b.b1), db_gain(mix(a.a1, b.a1)),
                           out + 3);
    resonator_coefficients(s, mix(a.f2, b.f2) * scale, mix(a.b2, b.b2), db_gain(mix(a.a2, b.a2)),
                           out + 6);
    resonator_coefficients(s, mix(a.f3, b.f3) * scale, mix(a.b3, b.b3), db_gain(mix(a.a3, b.a3)),
                           out + 9);
    resonator_coefficients(s, kR4Frequency * scale, kR4Bandwidth, db_gain(mix(a.a4, b.a4)),
                           out + 12);
    resonator_coefficients(s, kR5Frequency * scale, kR5Bandwidth, a56, out + 15);
    resonator_coefficients(s, kR6Frequency * scale, kR6Bandwidth, a56, out + 18);
    out[kSpeechGainVoice] = db_gain(mix(a.av, b.av));
    out[kSpeechGainAspiration] = db_gain(mix(a.ah, b.ah));
    out[kSpeechGainFrication] = db_gain(mix(a.af, b.af));
    out[kSpeechGainBypass] = db_gain(mix(a.ab, b.ab));
}

void speech_set_rate(SpeechState& s, int32_t sample_rate) {
    const double rate = sample_rate;
    s.sample_rate = sample_rate;
    s.two_pi_over_rate = static_cast<float>(6.283185307179586 / rate);
    s.minus_pi_over_rate = static_cast<float>(-3.141592653589793 / rate);
}

void speech_reset(SpeechState& s) {
    // Only the coefficients change; the resonators keep their state.
    speech_interpolate(s, kRestFrame, kRestFrame, 0.0f, s.current);
    speech_interpolate(s, kRestFrame, kRestFrame, 0.0f, s.target);
    s.prev_frame = s.cur_frame = kRestFrame;
    s.sub_index = kPhonemeFrameSlots;
}

void speech_init(SpeechState& s) {
    // Everything but the values of speech_set_rate starts from zero.
    for (SpeechResonator& r : s.resonators) r = {};
    s.out_resonator = {};
    for (const char*& text : s.texts) text = nullptr;
    s.noise_seed = 0;
    s.noise_lp = 0.0f;
    s.step_count = s.steps_left = 0;
    s.phoneme = s.multiplier = 0;
    s.progress_scale = 0.0f;
    s.wait_note_on = s.wait_note_off = 0;
    s.hp1 = s.hp2 = 0.0f;
    // The reset comes first, while the formant scale is still 0: the resting
    // filter sits at 0 Hz until the first step computes a target, which the
    // rest frame's gains keep inaudible.
    s.formant_scale = 0.0f;
    speech_reset(s);
    s.formant_scale = 1.0f;
    s.speed = kInitialSpeed;
    s.text_start = s.text_pos = text_or_empty(s.texts[0]);
    s.prev_source = 0.0f;
    resonator_coefficients(s, kOutFrequency, kOutBandwidth, kOutGain, s.out_coefficients);
}

void speech_set_texts(SpeechState& s, const char* const* texts) {
    for (int i = 0; i < kSpeechTextCount; ++i) s.texts[i] = texts ? texts[i] : nullptr;
    s.text_start = s.text_pos = s.texts[0];
}

void speech_control(SpeechState& s, int32_t controller, int32_t value) {
    if (controller == kSpeedController) {
        if (value < kFirstSpeedValue) {
            speech_reset(s);
            s.text_start = s.text_pos = text_or_empty(s.texts[value]);
        } else {
            // A speed of 0 would divide the step arithmetic by zero and pin
            // the filters at NaN for good; the slowest useful step is 1.
            const int32_t speed = value - kFirstSpeedValue;
            s.speed = speed == 0 ? 1 : (speed > kSpeechMaxSpeed ? kSpeechMaxSpeed : speed);
        }
    } else if (controller == kFormantController) {
        s.formant_scale = exp2f(static_cast<float>(value - 64) / 128.0f);
    }
}

void speech_note_on(SpeechState& s) { s.wait_note_on = 0; }

void speech_note_off(SpeechState& s) { s.wait_note_off = 0; }

void speech_frame(SpeechState& s) {
    if (s.wait_note_off || s.wait_note_on || s.text_pos == nullptr) return;
    if (s.step_count <= 0) {
        s.step_count = s.speed;
        if (s.steps_left <= 0) {
            ++s.sub_index;
            const bool next_slot = s.sub_index < kPhonemeFrameSlots &&
                                   kPhonemes[s.phoneme].frames[s.sub_index] != -1;
            if (!next_slot && !read_item(s)) return;
            start_frame(s);
        }
        --s.steps_left;
    }
    --s.step_count;

    // t falls from nearly 1 to 0 across the frame: the target leaves the
    // previous frame along a curve set by the ratio of the two ranks.
    const int32_t k = s.steps_left * s.speed + s.step_count;
    const int prev_rank = kSpeechFrames[s.prev_frame].rank;
    const int cur_rank = kSpeechFrames[s.cur_frame].rank;
    float t = power(static_cast<float>(k) * s.progress_scale,
                    static_cast<float>(prev_rank) / static_cast<float>(cur_rank));
    // The frame's length was fixed at the speed it started with; a higher
    // speed set during the frame makes k outgrow it, and t past 1 would
    // extrapolate beyond the previous frame: negative bandwidths put the
    // resonators' poles outside the unit circle and the gains overflow.
    if (t > 1.0f) t = 1.0f;
    const int from = std::abs(prev_rank - cur_rank) > kRankJump ? s.cur_frame : s.prev_frame;
    speech_interpolate(s, s.cur_frame, from, t, s.target);
}

namespace {

// The seven formant resonators side by side, one to a lane (the eighth lane
// idles at 0): each lane computes resonate's sum in resonate's order, and
// its coefficients ramp by the same additions as the parameters they are.
typedef float Formants __attribute__((vector_size(32)));
static_assert(kSpeechResonatorCount < 8, "one lane for each resonator");
static_assert(3 * kSpeechResonatorCount == kSpeechGainVoice, "the coefficients come first, the gains after them");

struct FormantRamp {
    Formants c0, c1, c2;   // each resonator's three coefficients
};

FormantRamp formants_of(const float* params) {
    FormantRamp r{};
    for (int k = 0; k < kSpeechResonatorCount; ++k) {
        r.c0[k] = params[3 * k];
        r.c1[k] = params[3 * k + 1];
        r.c2[k] = params[3 * k + 2];
    }
    return r;
}

}  // namespace

void speech_render(SpeechState& s, float* buffer, int n) {
    const float count = static_cast<float>(n);
    float delta[kSpeechParamCount], current[kSpeechParamCount];
    for (int p = 0; p < kSpeechParamCount; ++p) {
        delta[p] = (s.target[p] - s.current[p]) / count;
        current[p] = s.current[p];
    }
    FormantRamp now = formants_of(current);
    const FormantRamp step = formants_of(delta);
    constexpr int kGains = kSpeechParamCount - kSpeechGainVoice;
    float gain[kGains], gain_step[kGains];
    for (int g = 0; g < kGains; ++g) {
        gain[g] = current[kSpeechGainVoice + g];
        gain_step[g] = delta[kSpeechGainVoice + g];
    }
    Formants y1{}, y2{};
    for (int k = 0; k < kSpeechResonatorCount; ++k) {
        y1[k] = s.resonators[k].y1;
        y2[k] = s.resonators[k].y2;
    }
    SpeechResonator out_res = s.out_resonator;
    uint32_t seed = s.noise_seed;
    float noise_lp = s.noise_lp;
    float prev_source = s.prev_source;
    float hp1 = s.hp1, hp2 = s.hp2;

    for (int i = 0; i < n; ++i) {
        now.c0 += step.c0;
        now.c1 += step.c1;
        now.c2 += step.c2;
        for (int g = 0; g < kGains; ++g) gain[g] += gain_step[g];
        const float x = buffer[2 * i];
        const float aspiration = next_noise(seed, noise_lp);
        const float e = x * gain[0] + aspiration * gain[1];
        const float frication = next_noise(seed, noise_lp);
        const float f = frication * gain[2] + e - prev_source;
        prev_source = e;
        // The first two resonators hear the source, the others its
        // difference with frication.
        const Formants in = {e, e, f, f, f, f, f, 0.0f};
        const Formants y = now.c0 * in + now.c1 * y1 + now.c2 * y2;
        y2 = y1;
        y1 = y;
        // Alternating signs keep neighbouring formants from cancelling each
        // other between their peaks: -o = R0 + R1 - R2 + R3 - R4 + R5 - R6.
        float o = y[0] + y[1];
        for (int k = 2; k < kSpeechResonatorCount; ++k) o = y[k] - o;
        const float u = gain[3] * f - o - hp1;
        hp1 += kHighPass * u;
        const float d = u - hp2;
        hp2 += kHighPass * d;
        const float out = resonate(out_res, s.out_coefficients, d) - d;
        buffer[2 * i] = out;
        buffer[2 * i + 1] = out;
    }

    for (int k = 0; k < kSpeechResonatorCount; ++k) {
        s.current[3 * k] = now.c0[k];
        s.current[3 * k + 1] = now.c1[k];
        s.current[3 * k + 2] = now.c2[k];
        s.resonators[k].y1 = y1[k];
        s.resonators[k].y2 = y2[k];
    }
    for (int g = 0; g < kGains; ++g) s.current[kSpeechGainVoice + g] = gain[g];
    s.out_resonator = out_res;
    s.noise_seed = seed;
    s.noise_lp = noise_lp;
    s.prev_source = prev_source;
    s.hp1 = hp1;
    s.hp2 = hp2;
}

void speech_clear_filter(SpeechState& s) {
    for (SpeechResonator& r : s.resonators) r.y1 = r.y2 = 0.0f;
    s.out_resonator.y1 = s.out_resonator.y2 = 0.0f;
    s.prev_source = 0.0f;
    s.noise_lp = 0.0f;
    s.hp1 = s.hp2 = 0.0f;
    if (!all_finite(s.current, kSpeechParamCount) || !all_finite(s.target, kSpeechParamCount)) {
        speech_interpolate(s, kRestFrame, kRestFrame, 0.0f, s.current);
        speech_interpolate(s, kRestFrame, kRestFrame, 0.0f, s.target);
    }
}

}  // namespace zpm
