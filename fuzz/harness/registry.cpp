// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "fuzz/harness/harness.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "synth/synth.h"

namespace zpm::fuzz {

// Aborts at the first NaN or infinite sample and prints its index and value.
void require_finite(const float* samples, size_t n, const char* where) {
    for (size_t i = 0; i < n; ++i) {
        if (std::isfinite(samples[i])) continue;
        std::fprintf(stderr, "%s: sample %zu is %g\n", where, i, static_cast<double>(samples[i]));
        std::abort();
    }
}

void RecoveryWatch::check(const SynthInstance& s, const char* where) {
    // The buses hold the sends of the last frame rendered.
    constexpr float kRunawayLevel = 0x1p20f;
    // The check !(x <= level) also catches NaN, which fails every comparison. Once runaway_ is set
    // it stays set for the life of the watch.
    for (const float* bus : {s.frame.aux_a_bus, s.frame.aux_b_bus})
        for (int i = 0; i < 2 * s.rc.frame_length; ++i)
            runaway_ = runaway_ || !(std::fabs(bus[i]) <= kRunawayLevel);
    const uint32_t count = synth_recoveries(s);
    // Only a rise in the recovery count with no runaway seen aborts.
    if (count > seen_ && !runaway_) {
        std::fprintf(stderr, "%s: %u frame(s) came out not finite and were silenced\n", where, count);
        std::abort();
    }
    // The count is stored even when it has dropped, so after a reset only later rises count.
    seen_ = count;   // a reset starts the count again
}

// Unknown names give null. So do midi_build and bank_json in a build without
// ZPM_FUZZ_HAVE_AUTHORING.
Harness harness_for(const std::string& target) {
    if (target == "song_player") return song_player;
    if (target == "synth_events") return synth_events;
    if (target == "module_convert") return module_convert;
#ifdef ZPM_FUZZ_HAVE_AUTHORING
    if (target == "midi_build") return midi_build;
    if (target == "bank_json") return bank_json;
#endif
    return nullptr;
}

}  // namespace zpm::fuzz
