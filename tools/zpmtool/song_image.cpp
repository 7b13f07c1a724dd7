// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmtool/song_image.h"

#include <algorithm>
#include <cstdint>

namespace zpm::authoring {

// The encoder reports failure through its return value and a reason string, which becomes the
// SongError message.
std::vector<uint8_t> song_encode(const Song& song) {
    std::vector<uint8_t> out;
    std::string why;
    if (!song_image_encode(song, out, why)) throw SongError(why);
    return out;
}

Song song_decode(const std::vector<uint8_t>& image) {
    Song song;
    std::string reason;
    const LoadResult r = song_image_decode(image.data(), image.size(), song, &reason);
    if (r != LoadResult::loaded) throw SongError(reason.empty() ? std::string(load_result_name(r)) : reason);
    return song;
}

int64_t song_first_tick(const Song& song) {
    // INT64_MAX marks that no event has been seen yet; a song where none is found counts from tick
    // 0.
    int64_t first = song.tempo.empty() ? INT64_MAX : song.tempo.front().tick;
    auto take = [&](const std::vector<TrackEvent>& v) {
        if (!v.empty()) first = std::min(first, v.front().tick);
    };
    for (const ChannelEvents& ch : song.channels) {
        if (ch.notes.empty()) continue;   // players skip such a channel's tracks
        take(ch.notes);
        take(ch.programs);
        take(ch.bends);
        for (const auto& c : ch.controllers) take(c);
    }
    return first == INT64_MAX ? 0 : first;
}

double song_seconds_at(const Song& song, int64_t tick) {
    if (song.time_division <= 0) return 0.0;
    double seconds = 0.0;
    // A tick before playback start gives 0 seconds: the first tempo event lies at or after
    // song_first_tick, so the loop stops at once and nothing is added.
    int64_t at = std::min(song_first_tick(song), tick);
    // 500000 µs per quarter, the MIDI default, holds until the first tempo event.
    double us = 500000.0;
    for (const TempoEvent& t : song.tempo) {
        if (t.tick >= tick) break;
        // With time_division 480 at that default, 960 ticks add 960 × 500000 / 1e6 / 480 = 1.0
        // second.
        seconds += double(t.tick - at) * us / 1e6 / song.time_division;
        at = t.tick;
        us = static_cast<uint32_t>(t.us_per_quarter);
    }
    seconds += double(tick - at) * us / 1e6 / song.time_division;
    return seconds;
}

}  // namespace zpm::authoring
