#include "synth/units/compressor.h"

namespace zpm {
// Placeholder until the compressor lands: no effect.
void compressor_init(Compressor& c) { c.remembered_mode = 0; }
void compressor_set(Compressor&, const float*) {}
void compressor_process(Compressor&, float*, int, float*) {}
}  // namespace zpm
