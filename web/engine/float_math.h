// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// atanf and cosf exactly as the native engine gets them.
//
// The engine's sound depends on the last bit of every atanf (the overdrive's
// scale) and cosf (the speech resonators' pole angle). Native builds take
// them from the system's C library (glibc 2.36 on x86-64, whose cosf is its
// FMA variant on processors that have FMA); the C library of the
// WebAssembly build computes other last bits. These functions reproduce the
// native results bit for bit (checked over whole ranges of floats by
// tests/web), and the WebAssembly build links them in place of its own.
#pragma once

namespace zpm::web {

// Argument reduction to [-7/16, 7/16] around atan(0.5), atan(1), atan(1.5)
// or pi/2, then an odd polynomial of degree 23 in single precision.
float native_atanf(float x);

// Reduction by multiples of pi/2 (in double, with a product against the bits
// of 2/pi for large arguments), then an even or odd polynomial in double
// evaluated with fused multiply-adds, rounded to float once.
float native_cosf(float x);

}  // namespace zpm::web
