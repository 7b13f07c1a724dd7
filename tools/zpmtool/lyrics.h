// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Lyric files: the speech texts of a song in a form that is pleasant to
// write. Lines starting with "#" are comments; texts are separated by blank
// lines; spaces and line breaks inside a text only lay it out and are
// removed, so "!l ah _" is stored as "!lah_". Everything else is stored as
// written, in the phoneme text format the speech synthesizer reads (a
// character that names no phoneme, such as "," or ".", plays a short rest).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/zpmtool/printable.h"

namespace zpm::authoring {

// The message shows the file's own text with its control bytes escaped.
class LyricsError : public std::runtime_error {
public:
    explicit LyricsError(const std::string& what) : std::runtime_error(printable(what)) {}
};

// LyricsError, naming the line, when removing the layout spaces would make
// the synthesizer read other phonemes than the ones written apart ("t h"
// would read as "th"), when a letter begins no phoneme name, or when a
// multiplier is larger than the synthesizer can hold (kSpeechMaxMultiplier),
// or when a line holds a zero byte (a stored text ends at the first).
std::vector<std::string> lyrics_parse(const std::string& file_text);

}  // namespace zpm::authoring
