// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Opening a song file for zpmplay's verbs: the file is read with the limit
// every program keeps, and a module written by an older synthesizer version
// is converted in memory (nothing is written) and said on stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zpm/zpm.h"

namespace zpm::tools {

struct SongSource {
    std::vector<uint8_t> bytes;   // the bytes the song was opened from (the library converts an older module)
    int status = ZPM_OK;          // a libzpm status
    std::string reason;           // one line when the song did not open
    int converted_from = -1;      // the older version converted from, or -1
};

// Opens path at rate with seed; NULL with src.status and src.reason when it
// cannot be played. The caller closes the song.
zpm_song* open_song(const std::string& path, int32_t rate, uint32_t seed, SongSource& src);

// Opens the same bytes again (a stem, a second pass).
zpm_song* reopen_song(const SongSource& src, int32_t rate, uint32_t seed);

// What zpmplay says of a module of the older sound-bank version it was
// converted from, in memory.
std::string conversion_note(int converted_from);

// Start positions as people write them: milliseconds ("90000"), or minutes
// and seconds ("1:30", "1:30.5"). False for anything else.
bool parse_position_ms(const std::string& text, int32_t& ms);

}  // namespace zpm::tools
