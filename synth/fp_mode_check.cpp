// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The engine's sound depends on every rounding: a build that lets the
// compiler reassociate or approximate float arithmetic would sound
// different, so such a build stops here instead of producing it.
#ifdef __FAST_MATH__
#error "the engine must be built without -ffast-math"
#endif
