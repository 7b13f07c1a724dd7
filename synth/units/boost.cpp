#include "synth/units/boost.h"

namespace zpm {
// Placeholder until the bass boost lands: no effect.
void boost_set(BassBoost&, const RateConstants&, float) {}
void boost_process(BassBoost&, float*, int) {}
}  // namespace zpm
