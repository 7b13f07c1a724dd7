// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// What the C API tests read a song by: the whole output in requests of one
// size, as a caller's loop would.
#pragma once

#include <cstddef>
#include <vector>

#include "zpm/zpm.h"

namespace zpm::test {

inline std::vector<float> render_all(zpm_song* s, size_t request = 4096) {
    std::vector<float> out;
    std::vector<float> block(2 * request);
    for (;;) {
        const size_t n = zpm_song_render_f32(s, block.data(), request);
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * n));
        if (n < request) break;
    }
    return out;
}

}  // namespace zpm::test
