// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Hand-made Standard MIDI Files for the tests: tracks are written byte by
// byte, so that running status, meta events and odd layouts are exactly as
// a case needs them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace zpm::authoring::test {

using Bytes = std::vector<uint8_t>;

// An MTrk chunk around the given event bytes (an end-of-track is appended
// unless end is false).
inline Bytes track(Bytes events, bool end = true) {
    if (end) events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes out = {'M', 'T', 'r', 'k'};
    const uint32_t n = static_cast<uint32_t>(events.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(n >> s));
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

inline Bytes smf(int format, int division, std::initializer_list<Bytes> tracks) {
    const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0,
                              static_cast<uint8_t>(tracks.size()), static_cast<uint8_t>(division >> 8),
                              static_cast<uint8_t>(division)};
    Bytes out(std::begin(header), std::end(header));
    for (const Bytes& t : tracks)
        for (uint8_t b : t) out.push_back(b);
    return out;
}

}  // namespace zpm::authoring::test
