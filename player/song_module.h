// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The song player's view of its loaded image: the format layer's SongModule,
// opened as the player opens every song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/song_module.h"

namespace zpm {

// Walks the image into m (see song_open): not_loaded when a size limit is
// exceeded, load_fault when the image does not hold what it declares or
// plays only once converted.
inline LoadResult player_open(SongModule& m, const uint8_t* image, size_t size, std::string* reason = nullptr) {
    return song_open(m, image, size, reason);
}

}  // namespace zpm
