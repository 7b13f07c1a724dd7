// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Readable listings of a song: header, tempo map, every track as events at
// absolute ticks, every patch by parameter names with its modulation entries,
// the globals by name and the speech texts; as text or as JSON.
#pragma once

#include <string>

#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/song_image.h"

namespace zpm::authoring {

std::string song_dump_text(const Song& song);
Json song_dump_json(const Song& song);

}  // namespace zpm::authoring
