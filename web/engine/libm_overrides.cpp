// The WebAssembly build links these in place of its C library's atanf and
// cosf, so that songs render the same bits in the browser as natively.
#include "web/engine/float_math.h"

extern "C" float atanf(float x) { return zpm::web::native_atanf(x); }
extern "C" float cosf(float x) { return zpm::web::native_cosf(x); }
