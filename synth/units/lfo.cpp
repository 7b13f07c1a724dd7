#include "synth/units/lfo.h"

namespace zpm {
// Placeholder until the LFO unit lands.
void lfo_init(Lfo& lfo, uint32_t seed) { lfo.phase = 0; lfo.last_phase = 0; lfo.random_seed = seed; }
void lfo_set(Lfo&, const float*) {}
void lfo_tick(Lfo&) {}
void lfo_key_sync(Lfo&) {}
}  // namespace zpm
