// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "format/version_table.h"

namespace zpm {

namespace {

// For every version up to the current one, the largest patch is its parameter bytes, one
// modulation-count byte and the most entries allowed.
VersionTable count_versions() {
    VersionTable t{};
    for (int v = 0; v <= kCurrentBankVersion; ++v) {
        t[v].patch_params = patch_param_count(v);
        t[v].global_params = global_param_count(v);
        t[v].greatest_patch_size = t[v].patch_params + 1 + kModEntryBytes * kMaxModEntries;
    }
    return t;
}

}  // namespace

// The table is computed once, on the first call; C++ makes that initialisation of a local static
// happen only once, even across threads.
const VersionTable& version_table() {
    static const VersionTable table = count_versions();
    return table;
}

}  // namespace zpm
