#include "synth/global_fx.h"

namespace zpm {
// Placeholder until the global effects land.
void reverb_set(Reverb&, const RateConstants&, const float*) {}
void reverb_process(Reverb&, const float*, float*, int) {}
void post_filters_set(PostFilters&, const float*) {}
void post_filters_process(PostFilters&, float*, int) {}
}  // namespace zpm
