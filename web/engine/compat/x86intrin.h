// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The time stamp counter that seeds a free-running sample-and-hold: the
// browser's monotonic clock stands in for it. (Songs opened through the
// library are always seeded, so renders do not depend on it.)
#pragma once

#include <xmmintrin.h>
#include <time.h>

static inline unsigned long long __rdtsc(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec;
}
