// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The oscillator's waveform formulas, written once for the scalar unit and
// the kernels that compute eight samples at a time: both evaluate the same
// expressions in the same order, so they give the same bits.
//
// Saw/Tri and Pulse pick a row per sample from three flags (see
// oscillator.cpp): code = A * 4 + W * 2 + B. Rows 0, 1, 5 and 6 lie inside
// one piece of the waveform; rows 2, 3, 4 and 7 cross the wrap or the break
// point and are rare, one or two per cycle.
#pragma once

#include <bit>
#include <cstdint>

#include "synth/numerics.h"

namespace zpm {

inline constexpr float kOscPi = 3.14159265358979f;
inline constexpr float kOscHalfPi = 1.57079632679490f;
inline constexpr float kOscThreeHalfPi = 4.71238898038469f;

// Bit r is set for the rows that cross the wrap or the break point.
inline constexpr uint32_t kCrossingRows = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 7);

// Odd polynomial of the engine's sine on [-pi/2, pi/2]; T is float or a
// vector of floats.
template <typename T>
inline T sine_poly(T x) {
    constexpr float a = -0.16666f, b = 0.0083143f, d = -0.00018542f;
    const T x2 = x * x;
    const T x3 = x2 * x;
    const T x5 = x3 * x2;
    const T x7 = x5 * x2;
    return x + a * x3 + b * x5 + d * x7;
}

// The Sin waveform at a phase, before its gain: a quarter cycle ahead and
// mirrored, the phase's top bits give a float in [1, 2) that maps linearly
// onto [-pi/2, pi/2). F and U are float and uint32_t, or vectors of them.
template <typename F, typename U>
inline F sine_of_phase(U phase) {
    U u = phase + 0x40000000u;
    u = (u & 0x80000000u) ? ~u : u;
    const F v = std::bit_cast<F>((u >> 8) | 0x3F800000u);
    return sine_poly(kOscPi * v - kOscThreeHalfPi);
}

// fast_sin's folding of r in [0, 2 pi) into [-pi/2, pi/2], where the
// polynomial holds: the sine is the same at pi - r and at r - 2 pi. T is
// float or a vector of floats (then each lane picks its own).
template <typename T>
inline T sine_fold(T r) {
    return r <= kOscHalfPi ? r : (r <= kOscThreeHalfPi ? kOscPi - r : r - kTwoPi);
}

// Saw/Tri with gain g, step fraction f (not 0) and break point c; x is the
// phase fraction minus c. Only values the rows really contain are computed
// once per frame; each row is evaluated in the order it is written.
struct SawTriRows {
    float g, f, c, one_c, one_f, one_minus_inv_f, c_f, one_c_f;

    SawTriRows(float g_, float f_, float c_)
        : g(g_), f(f_), c(c_), one_c(1.0f - c_), one_f(1.0f - f_), one_minus_inv_f(1.0f - 1.0f / f_),
          c_f(c_ * f_), one_c_f(one_c * f_) {}

    float row(uint32_t code, float x) const {
        switch (code) {
        case 0: case 6: return inside(x, false);
        case 1: case 5: return inside(x, true);
        case 2: return across_wrap_and_break(x);
        case 3: return across_wrap(x);
        case 4: return across_break(x);
        default: return across_break_and_wrap(x);
        }
    }

    // The rows over one sample or a block of them: T is float, or a vector
    // of floats with the lanes' own rows picked by the caller.
    //
    // Inside a piece: the rising part below the break point, the falling
    // part above it (below is a bool, or a lane mask).
    template <typename T, typename B>
    T inside(T x, B below) const {
        const T t = (2.0f * x - f) / (below ? c : one_c);
        return g * (below ? 1.0f + t : 1.0f - t);
    }
    // The crossing rows.
    template <typename T>
    T across_wrap_and_break(T x) const {   // row 2
        return g * (one_minus_inv_f + one_f * (2.0f * x + 1.0f - f) / one_c_f);
    }
    template <typename T>
    T across_wrap(T x) const {   // row 3
        const T y = 1.0f + x - f;
        return g * (one_minus_inv_f + y * y / one_c_f + x * x / c_f);
    }
    template <typename T>
    T across_break(T x) const {   // row 4
        const T y = x - f;
        return g * (1.0f - x * x / one_c_f - y * y / c_f);
    }
    template <typename T>
    T across_break_and_wrap(T x) const {   // row 7
        return g * (one_minus_inv_f - one_f * (2.0f * x + 1.0f - f) / c_f);
    }
};

// Pulse with gain g, step fraction f (not 0) and break point c; p is the
// phase fraction.
struct PulseRows {
    float g, f, c, wrap_from_low, wrap_through_high;

    PulseRows(float g_, float f_, float c_)
        : g(g_), f(f_), c(c_), wrap_from_low(2.0f * c_ * g_ / f_ - g_),
          wrap_through_high((2.0f * c_ - 2.0f) * g_ / f_ + g_) {}

    float row(uint32_t code, float p) const {
        switch (code) {
        case 0: case 6: return -g;
        case 1: case 5: return g;
        case 2: return wrap_from_low;
        case 3: return 2.0f * p * g / f - g;
        case 4: return 2.0f * (c - p) * g / f + g;
        default: return wrap_through_high;
        }
    }
};

}  // namespace zpm
