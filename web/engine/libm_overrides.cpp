// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The WebAssembly build links these in place of its C library's atanf and
// cosf, so that songs render the same bits in the browser as natively.
#include "web/engine/float_math.h"

extern "C" float atanf(float x) { return zpm::web::native_atanf(x); }
extern "C" float cosf(float x) { return zpm::web::native_cosf(x); }
