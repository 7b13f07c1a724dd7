// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "format/module_convert.h"
#include "format/module_version.h"
#include "fuzz/harness/harness.h"
#include "player/song_module.h"

namespace zpm::fuzz {

int module_convert(const uint8_t* data, size_t size) {
    // libFuzzer's input is already an allocation of exactly its size.
    (void)detect_module_version(data, size);
    const ConvertResult r = convert_module(data, size);
    const bool written = r.status == ConvertStatus::converted || r.status == ConvertStatus::already_current;
    if (written == r.bytes.empty()) {
        std::fprintf(stderr, "convert_module: status %d with %zu output bytes\n", int(r.status), r.bytes.size());
        std::abort();
    }
    if (!written) return 0;

    // The player reads what the converter wrote, in an exact-size block.
    std::unique_ptr<uint8_t[]> out(new uint8_t[r.bytes.size()]);
    std::memcpy(out.get(), r.bytes.data(), r.bytes.size());
    (void)detect_module_version(out.get(), r.bytes.size());
    static SongModule module;
    (void)player_open(module, out.get(), r.bytes.size());
    return 0;
}

}  // namespace zpm::fuzz
