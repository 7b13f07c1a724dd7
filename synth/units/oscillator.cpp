#include "synth/units/oscillator.h"

namespace zpm {
// Placeholder until the oscillator unit lands: silent.
void osc_init(Oscillator&, int) {}
void osc_set(Oscillator&, const RateConstants&, const float*) {}
void osc_update_pitch(Oscillator&, const RateConstants&) {}
void osc_render(Oscillator&, float*, int, const float*, const float*) {}
float fast_sin(float x) { return x; }
}  // namespace zpm
