// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The whole build of a song from its sources: MIDI file, bank, optional
// global parameters and lyric texts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/zpmtool/bank.h"
#include "tools/zpmtool/midi_to_song.h"
#include "tools/zpmtool/song_image.h"

namespace zpm::authoring {

struct BuildInput {
    std::vector<uint8_t> midi;
    Bank bank;
    std::optional<std::array<uint8_t, kGlobalParamTotal>> globals;   // overrides the bank's
    std::vector<std::string> texts;
};

struct BuildOutput {
    Song song;
    std::vector<uint8_t> image;
    ConversionReport report;
};

// Throws MidiError, BankError, SongError, or LyricsError for texts the song
// cannot hold (more than kSongTextSlots, or more bytes than its speech block).
BuildOutput song_build(const BuildInput& input);

// A few lines that say what went into the song and what was left out.
std::string build_summary(const BuildOutput& out);

}  // namespace zpm::authoring
