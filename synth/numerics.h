// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Arithmetic helpers shared by every part of the engine. A song must sound the
// same on every run, so conversions and phase fractions are done one way only,
// here.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

namespace zpm {

// Guard value that recursive filters add (and take away again) to keep their
// states out of the denormal range, where arithmetic becomes very slow.
inline constexpr float kEpsilon = 3.814697265625e-06f;  // 2^-18

// Float to int32 as the processor's scalar conversion does it: round to
// nearest with ties to even, and 0x80000000 for anything outside int32
// (NaN included). A cast would truncate; lrintf returns 64 bits here.
inline int32_t to_int(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

// The top 23 bits of a 32-bit phase as a fraction in [0, 1): they become the
// mantissa of a float in [1, 2), from which 1 is taken. F and U are float
// and uint32_t, or the lanes' vectors of them.
template <typename F, typename U>
inline F phase_fraction_of(U phase) {
    return std::bit_cast<F>((phase >> 9) | 0x3F800000u) - 1.0f;
}
inline float phase_fraction(uint32_t phase) { return phase_fraction_of<float>(phase); }

inline constexpr float kTwoPi = 6.2831855f;   // 2 pi as the nearest float

// The ten-octave mapping of a 0..128 parameter: 2^-10 at 0, 2^-5 at 64 and
// 1 at 128 (cutoffs, LFO and modulation rates, noise colour, thresholds).
inline float ten_octaves(float value) { return exp2f(10.0f * (value / 128.0f - 1.0f)); }

// A fraction of a cycle as a 32-bit phase: the int32 of fraction * 2^31,
// shifted left by one. A fraction of 1 converts to 0x80000000 and shifts to
// 0; a negative fraction gives the phase that far before 0.
inline uint32_t phase_from_fraction(float fraction) {
    return static_cast<uint32_t>(to_int(fraction * 2147483648.0f)) << 1;
}

// True when none of the n values is infinite or NaN (exponent bits all set).
// Integer tests, so that the loop vectorises without reordering float sums.
inline bool all_finite(const float* x, int n) {
    uint32_t bad = 0;
    for (int i = 0; i < n; ++i) bad |= (std::bit_cast<uint32_t>(x[i]) & 0x7F800000u) == 0x7F800000u;
    return bad == 0;
}

// One step of the engine's linear congruential generator: the noise
// oscillator, the LFO's sample-and-hold and the speech noise all use it.
template <typename U>   // uint32_t, or a vector of them in the lanes
inline U noise_step(U seed) { return seed * 196314165u + 907633515u; }

// Runs the engine's event and render operations in single precision with
// round-to-nearest and all exceptions masked, whatever the caller set, and
// gives the caller its mode back afterwards. Flush-to-zero and
// denormals-are-zero stay off: they would change results.
class FpModeGuard {
public:
    FpModeGuard() : saved_(_mm_getcsr()) {
        constexpr unsigned kExceptionMasks = 0x1F80;  // all six masked
        constexpr unsigned kRoundingAndFlush = 0x6000 | 0x8000 | 0x0040;
        _mm_setcsr((saved_ & ~kRoundingAndFlush) | kExceptionMasks);
    }
    ~FpModeGuard() { _mm_setcsr(saved_); }
    FpModeGuard(const FpModeGuard&) = delete;
    FpModeGuard& operator=(const FpModeGuard&) = delete;

private:
    unsigned saved_;
};

}  // namespace zpm
