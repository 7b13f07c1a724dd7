#include "fuzz/harness/harness.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zpm::fuzz {

void require_finite(const float* samples, size_t n, const char* where) {
    for (size_t i = 0; i < n; ++i) {
        if (std::isfinite(samples[i])) continue;
        std::fprintf(stderr, "%s: sample %zu is %g\n", where, i, static_cast<double>(samples[i]));
        std::abort();
    }
}

void require_no_recovery(uint32_t recoveries, const char* where) {
    if (recoveries == 0) return;
    std::fprintf(stderr, "%s: %u frame(s) came out not finite and were silenced\n", where, recoveries);
    std::abort();
}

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
