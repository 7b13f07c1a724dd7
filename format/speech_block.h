// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The speech block of a song: the lyric texts the speech synthesizer sings.
//
//   text_count T (int32), T int32 offsets counted from the first byte of the
//   block (the text_count field), then the zero-terminated texts.
//
// A player takes the block when its size field is neither 0 nor
// kMaxSpeechSize or more (read as a signed number, so a negative size counts
// as present and only what is read must fit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/limits.h"
#include "format/song_walk.h"

namespace zpm {

inline bool speech_block_played(int32_t speech_size) { return speech_size != 0 && speech_size < kMaxSpeechSize; }

// The block of the texts; empty when there are none. False with a reason when
// a text holds a zero byte or the block would reach kMaxSpeechSize, which
// players ignore.
bool speech_block_encode(const std::vector<std::string>& texts, std::vector<uint8_t>& block, std::string& why);

// The texts of a walked image as a player reads them: text k of the first
// kSongTextSlots (null when none) and the stored text count (0 without a
// block). False with a reason when the block, its offset table or a text
// does not lie inside the image, or a text has no zero byte before its end.
bool speech_texts_read(const uint8_t* image, size_t size, const SongWalk& walk, int32_t& text_count,
                       const char* (&texts)[kSongTextSlots], std::string& why);

}  // namespace zpm
