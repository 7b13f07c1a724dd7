// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Sizes of the sound-bank format versions 0..6. A version holds exactly the
// parameters introduced up to it, in the order of their current indices; a
// patch of a version is its parameter bytes, a modulation count and up to
// 255 entries of 3 bytes.
#pragma once

#include <array>

#include "format/patch_layout.h"
#include "format/patch_map.h"

namespace zpm {

struct FormatVersion {
    int patch_params;        // parameter bytes of a patch
    int global_params;       // bytes of the global parameter block
    int greatest_patch_size; // parameters + count + 255 entries
};

using VersionTable = std::array<FormatVersion, kCurrentBankVersion + 1>;

// Counted from the since-versions of the parameter tables.
const VersionTable& version_table();

}  // namespace zpm
