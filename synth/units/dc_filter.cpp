#include "synth/units/dc_filter.h"

namespace zpm {
// Placeholder until the DC filter lands: passes the signal.
void dc_init(DcFilter& dc) { dc = {}; }
void dc_render_mono(DcFilter&, float, float*, int) {}
void dc_render_stereo(DcFilter&, float, float*, int) {}
}  // namespace zpm
