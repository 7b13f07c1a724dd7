// Finds with which sound-bank version a module's patches were written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zpm {

// 0 when the module is current, 6 - version for an older one, -1 without
// patch data, -2 for no known version.
int detect_module_version(const uint8_t* image, size_t size);

}  // namespace zpm
