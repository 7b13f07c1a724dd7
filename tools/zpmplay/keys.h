// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The keys of the terminal player and what they do. Decoding is a pure
// function of the bytes the terminal sent, so the key map is tested as a
// table.
//
//   space        pause / resume          left, right  seek 5 s back, forward
//   up, down     volume +5 %, -5 %        n            next file
//   p, b         previous file           r            repeat on / off
//   1..9, 0      mute channel 1..10      ! @ # $ % ^  mute channel 11..16 (shifted 1..6)
//   h, ?         key help                Ctrl-L       redraw
//   q            quit
#pragma once

#include <string_view>
#include <vector>

namespace zpm::tools {

enum class Action { pause, seek_back, seek_forward, louder, softer, next, previous, repeat, mute, help, redraw, quit };

struct Command {
    Action action;
    int channel = 0;   // for mute: 0..15
    bool operator==(const Command&) const = default;
};

// The commands in what the terminal sent, in order. Arrow keys come as
// ESC [ x or ESC O x; an escape sequence the player does not know, and
// any other byte, is skipped.
std::vector<Command> decode_keys(std::string_view bytes);

// The key list 'h' shows, one key per line.
const std::vector<std::string_view>& key_help(bool utf8);

}  // namespace zpm::tools
