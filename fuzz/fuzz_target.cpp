// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// libFuzzer entry point; ZPM_FUZZ_HARNESS names the harness this target runs.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zpm::fuzz::ZPM_FUZZ_HARNESS(data, size);
}
