// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Rewrites a module of an older sound-bank version into the current layout:
// every patch and the global block get the parameters the old version
// lacked, with their default values, and modulation destinations move to
// the current parameter indices. Everything else is copied as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zpm {

enum class ConvertStatus {
    converted,        // an older module, rewritten
    already_current,  // copied, with 4 zero bytes appended
    no_patch_data,    // no patch map, no program changes or no patches in the map
    unknown_version,  // no version fits the module
    damaged,          // runs past its end, or its patch offsets are out of order or outside the map
};

struct ConvertResult {
    ConvertStatus status;
    int from_version;             // the module's version when converted or current, else -1
    std::vector<uint8_t> bytes;   // the new module; empty on failure
    std::string reason;           // one line for a failure
};

ConvertResult convert_module(const uint8_t* image, size_t size);

// Current index of parameter d of version u. A destination the old version
// did not have stays beyond the current parameters, held at most at 255.
uint8_t renumber_destination(uint8_t d, int u);

}  // namespace zpm
