#include "converter/module_version.h"

namespace zpm {
// Placeholder until the converter lands: every module counts as current.
int detect_module_version(const uint8_t*, size_t) { return 0; }
}  // namespace zpm
