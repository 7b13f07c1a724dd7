// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/units/oscillator.h"

#include <cmath>

#include "synth/numerics.h"
#include "synth/units/oscillator_shapes.h"

namespace zpm {

namespace {

constexpr uint32_t kNoiseSeeds[3] = {0xDEADBEEFu, 0xBAADF00Du, 0xD3ADC0DEu};
constexpr float kAuxLevel = 0.6f;  // (left + right) * 0.6 keeps a stereo bus near unity

inline float fast_sin_inline(float x) { return sine_poly(sine_fold(std::fmod(x, kTwoPi))); }

// How a waveform meets the buffer: added (modes 1..4), replacing (5..7), or,
// with ring, multiplying it.
enum class Combine { Add, Replace, Ring };

template <Combine C, typename Wave>
inline void run(float* buffer, int n, Wave wave) {
    for (int i = 0; i < n; ++i) {
        const float b = buffer[i];
        const float w = wave(i, b);
        if constexpr (C == Combine::Ring) buffer[i] = w * b;
        else if constexpr (C == Combine::Replace) buffer[i] = w;
        else buffer[i] = w + b;
    }
}

// Saw/Tri and Pulse track three flags per sample: A, the previous phase lay
// below the break point; W, the phase wrapped since the previous sample; B,
// the current phase lies below the break point. Together they say which
// pieces of the waveform the last step crossed. The fractions are compared as
// their 23-bit integers, which is the same as comparing the floats.
struct CrossingFlags {
    uint32_t phase, step, break_index;
    bool a, w;

    CrossingFlags(uint32_t phase_, uint32_t step_, uint32_t break_point)
        : phase(phase_), step(step_), break_index(break_point >> 9) {
        const uint32_t previous = phase - step;
        a = (previous >> 9) < break_index;
        w = phase < step;  // the subtraction borrowed
    }
    bool below() const { return (phase >> 9) < break_index; }
    uint32_t code(bool b) const { return (a ? 4u : 0u) | (w ? 2u : 0u) | (b ? 1u : 0u); }
    void advance(bool b) {
        const uint32_t next = phase + step;
        w = next < phase;  // the addition carried
        a = b;
        phase = next;
    }
};

// The rows themselves are in oscillator_shapes.h.
template <Combine C>
void saw_tri(Oscillator& o, float* buffer, int n) {
    CrossingFlags fl(o.phase, o.phase_step, o.break_point);
    const float g = o.gain;
    const float f = phase_fraction(o.phase_step);
    const float c = phase_fraction(o.break_point);
    const float one_c = 1.0f - c;
    if (f == 0.0f) {
        // A step below 512 moves the phase without a fraction. The mean over
        // the empty interval is the waveform's value at the phase; the full
        // table would divide by f on a wrap or a break-point crossing.
        run<C>(buffer, n, [&](int, float) {
            const float p = phase_fraction(fl.phase);
            const bool b = fl.below();
            const float w = b ? g * (-1.0f + 2.0f * p / c) : g * (1.0f - 2.0f * (p - c) / one_c);
            fl.advance(b);
            return w;
        });
    } else {
        const SawTriRows rows(g, f, c);
        run<C>(buffer, n, [&](int, float) {
            const float x = phase_fraction(fl.phase) - c;
            const bool b = fl.below();
            const float w = rows.row(fl.code(b), x);
            fl.advance(b);
            return w;
        });
    }
    o.phase = fl.phase;
}

template <Combine C>
void pulse(Oscillator& o, float* buffer, int n) {
    CrossingFlags fl(o.phase, o.phase_step, o.break_point);
    const float g = o.gain;
    const float f = phase_fraction(o.phase_step);
    const float c = phase_fraction(o.break_point);
    if (f == 0.0f) {
        // See saw_tri: without a fraction the mean is the value at the phase.
        run<C>(buffer, n, [&](int, float) {
            const bool b = fl.below();
            fl.advance(b);
            return b ? g : -g;
        });
    } else {
        const PulseRows rows(g, f, c);
        run<C>(buffer, n, [&](int, float) {
            const float p = phase_fraction(fl.phase);
            const bool b = fl.below();
            const float w = rows.row(fl.code(b), p);
            fl.advance(b);
            return w;
        });
    }
    o.phase = fl.phase;
}

template <Combine C>
void sine(Oscillator& o, float* buffer, int n) {
    uint32_t phase = o.phase;
    const uint32_t step = o.phase_step;
    const float g = o.gain;
    run<C>(buffer, n, [&](int, float) {
        const float w = g * sine_of_phase<float>(phase);
        phase += step;
        return w;
    });
    o.phase = phase;
}

// White noise through a state-variable filter whose damping comes from
// Color: q = 1 is nearly flat, small q rings around noise_freq.
template <Combine C>
void noise(Oscillator& o, float* buffer, int n) {
    uint32_t seed = o.noise_seed;
    float low = o.noise_low, band = o.noise_band;
    const float F = o.noise_freq, q = o.noise_damp, g = o.gain;
    run<C>(buffer, n, [&](int, float) {
        seed = noise_step(seed);
        return noise_filter_step(noise_white<float>(seed), F, q, g, low, band);
    });
    o.noise_seed = seed;
    o.noise_low = low;
    o.noise_band = band;
}

// One unit of the earlier oscillators' signal shifts the phase by two cycles.
template <Combine C>
void fm(Oscillator& o, float* buffer, int n) {
    uint32_t phase = o.phase;
    const uint32_t step = o.phase_step;
    const float g = o.gain;
    run<C>(buffer, n, [&](int, float b) {
        const float p = phase_fraction(phase);
        phase += step;
        return g * fast_sin_inline(kTwoPi * (2.0f * b + 1.0f + p));
    });
    o.phase = phase;
}

template <Combine C>
void aux(const Oscillator& o, float* buffer, int n, const float* bus) {
    const float g = o.gain;
    run<C>(buffer, n, [&](int i, float) { return (bus[2 * i] + bus[2 * i + 1]) * g * kAuxLevel; });
}

template <Combine C>
void render_mode(Oscillator& o, float* buffer, int n, const float* aux_a, const float* aux_b) {
    switch (o.mode & 7) {
    case kOscSawTri: saw_tri<C>(o, buffer, n); return;
    case kOscPulse: pulse<C>(o, buffer, n); return;
    case kOscSin: sine<C>(o, buffer, n); return;
    case kOscNoise: noise<C>(o, buffer, n); return;
    case kOscFm: fm<C>(o, buffer, n); return;
    case kOscAuxA: aux<C>(o, buffer, n, aux_a); return;
    case kOscAuxB: aux<C>(o, buffer, n, aux_b); return;
    default: return;
    }
}

}  // namespace

float fast_sin(float x) { return fast_sin_inline(x); }

void osc_init(Oscillator& osc, int index) {
    osc.phase = 0;
    osc.noise_low = osc.noise_band = 0.0f;
    osc.noise_seed = kNoiseSeeds[index];
}

void osc_set(Oscillator& osc, const RateConstants& rc, const float params[6]) {
    osc.mode = to_int(params[0]);
    osc.ring = to_int(params[1]);
    osc.pitch_offset = (params[2] - 64.0f) + (params[3] - 64.0f) / 128.0f;
    const float color = params[4] / 128.0f;
    osc.gain = params[5] / 128.0f;
    // Color 128 converts to 0x80000000 and shifts to 0, the same as Color 0.
    osc.break_point = phase_from_fraction(color);
    osc.noise_damp = 1.0f - sqrtf(color);
    // The noise colour follows the oscillator's own transpose, not the note.
    const float u = osc.pitch_offset + 64.0f;
    osc.noise_freq = ten_octaves(u) * rc.rate_ratio;
    osc_update_pitch(osc, rc);
}

void osc_update_pitch(Oscillator& osc, const RateConstants& rc) {
    // Out of int32 range the step becomes 0x80000000: half a cycle per sample.
    const float ratio = exp2f((osc.note + osc.pitch_offset - 60.0f) / 12.0f);
    osc.phase_step = static_cast<uint32_t>(to_int(ratio * rc.middle_c_step));
}

void osc_render(Oscillator& osc, float* buffer, int n, const float* aux_a, const float* aux_b) {
    const int mode = osc.mode & 7;
    if (mode == kOscOff) return;
    if (osc.ring & 1) render_mode<Combine::Ring>(osc, buffer, n, aux_a, aux_b);
    else if (mode >= kOscFm) render_mode<Combine::Replace>(osc, buffer, n, aux_a, aux_b);
    else render_mode<Combine::Add>(osc, buffer, n, aux_a, aux_b);
}

}  // namespace zpm
