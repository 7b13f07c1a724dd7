// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A song as the authoring tool sees it: events by absolute tick per track,
// the global block, the patch map and the speech texts; and the conversion of
// that model to and from the ZPM image (planar, delta-coded tracks).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/song_image.h"

namespace zpm::authoring {

class SongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The song model is the format layer's: events by absolute tick per track
// (64-bit ticks, so that no track's sum of deltas can overflow), the global
// block, the patch map and the speech texts.
using Song = SongEvents;

// Writes the image. Every track must be sorted by tick with deltas that fit
// in 24 bits, and a channel without notes must have no other events (the
// format cannot carry them); otherwise SongError.
std::vector<uint8_t> song_encode(const Song& song);

// Reads an image back into the model (through the player's loader, so that a
// file the player would reject is rejected here with its reason). The events
// keep their stored order; values are delta-decoded.
Song song_decode(const std::vector<uint8_t>& image);

// The tick playback starts at: the song's first event (players do not wait
// through ticks before it). Songs zpmtool builds start at tick 0.
int64_t song_first_tick(const Song& song);

// Seconds from the start of playback (song_first_tick) to the given tick
// under the song's tempo map: what a player takes to reach it.
double song_seconds_at(const Song& song, int64_t tick);

}  // namespace zpm::authoring
