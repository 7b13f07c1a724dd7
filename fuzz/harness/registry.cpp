#include "fuzz/harness/harness.h"

namespace zpm::fuzz {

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
