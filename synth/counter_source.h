// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The free-running counter that seeds the LFOs' sample-and-hold. Live playback
// reads the processor's time stamp, so every run sounds a little different;
// offline renders and tests use a seeded sequence so that the same command
// gives the same bytes.
#pragma once

#include <cstdint>
#include <x86intrin.h>

namespace zpm {

inline constexpr uint32_t kCounterSeedStride = 0x9E3779B9u;

struct CounterSource {
    bool seeded;     // false: read the time stamp counter
    uint32_t seed;   // first value of the seeded sequence
    uint32_t reads;  // values handed out so far
};

// The k-th read of a seeded source returns seed + 0x9E3779B9 * k (mod 2^32).
inline uint32_t counter_read(CounterSource& c) {
    const uint32_t k = c.reads++;
    if (!c.seeded) return static_cast<uint32_t>(__rdtsc());
    return c.seed + kCounterSeedStride * k;
}

inline CounterSource counter_seeded(uint32_t seed) { return {true, seed, 0}; }
inline CounterSource counter_free_running() { return {false, 0, 0}; }

}  // namespace zpm
