#include "synth/units/envelope.h"

namespace zpm {
// Placeholder until the envelope unit lands: the voice ends at its first tick.
void env_init(Envelope& env) { env.state = kEnvOff; }
void env_set(Envelope&, const float*) {}
void env_tick(Envelope& env, int32_t) { env.state = kEnvOff; env.output = 0.0f; }
}  // namespace zpm
