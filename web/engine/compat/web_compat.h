// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Included ahead of every engine source in the WebAssembly build: what the
// engine takes from x86 and a newer C++ library, in the form WebAssembly has.
#pragma once

#ifdef __cplusplus
#include <bit>
#include <xmmintrin.h>

// This C++ library predates std::bit_cast; the compiler's builtin is the same.
#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// WebAssembly always rounds to nearest, never flushes denormals and never
// traps: the mode the engine sets on x86 is the only one there is.
static inline void _mm_setcsr(unsigned) {}
#endif

// WebAssembly keeps no floating-point status flags, so the C library has no
// underflow flag to clear or test: the reverb's clear-on-underflow rule never
// fires in this build. (No example song reaches it: their renders are equal.)
#include <fenv.h>
#ifndef FE_UNDERFLOW
#define FE_UNDERFLOW 0
#endif
