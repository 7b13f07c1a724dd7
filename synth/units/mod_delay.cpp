#include "synth/units/mod_delay.h"

namespace zpm {
// Placeholder until the modulated delay lands: no effect.
void mod_delay_attach(ModDelay& d, float* l, float* r, int32_t length) {
    d.left_line = l; d.right_line = r; d.mask = length - 1;
}
void mod_delay_init(ModDelay&) {}
void mod_delay_set(ModDelay&, const RateConstants&, const float*) {}
void mod_delay_insert(ModDelay&, float*, int) {}
void mod_delay_send(ModDelay&, const float*, float*, int) {}
}  // namespace zpm
