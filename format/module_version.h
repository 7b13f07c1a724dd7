// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Finds with which sound-bank version a module's patches and global block
// were written. The file carries no version field: a version matches when
// the global block has its size and every patch's length between two
// offsets fits its parameter count plus the patch's own modulation count.
//
// The loader runs this on every module it opens, so it reads only inside the
// image whatever the bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/module_info.h"

namespace zpm {

// Results besides 0 (current) and kCurrentBankVersion - version (older).
inline constexpr int kNoPatchData = -1;       // no patch map or no program changes
inline constexpr int kUnknownVersion = -2;    // no version fits
inline constexpr int kModuleDamaged = -3;     // the walk runs past the end of the image

// 0 when the module is current, 6 - version for an older one, kNoPatchData,
// kUnknownVersion or kModuleDamaged.
int detect_module_version(const uint8_t* image, size_t size);

// The same for a walked module; reason, when given, explains a negative result.
int detect_module_version(const uint8_t* image, const ModuleInfo& info, std::string* reason = nullptr);

// Program count guessed from the program planes as stored (not delta-decoded):
// the largest stored byte below 128, plus one; 0 when there is none.
int estimate_patch_count(const uint8_t* image, const ModuleInfo& info);

// Whether version v fits the module's global block and its first
// patch_count patches.
bool version_matches(const uint8_t* image, const ModuleInfo& info, int patch_count, int v);

}  // namespace zpm
