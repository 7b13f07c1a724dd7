// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "tools/zpmplay/keys.h"

namespace zpm::tools {

namespace {

constexpr char kEscape = '\x1b';
constexpr char kCtrlL = '\x0c';
// Shifted 1..6 on the keyboards most users have: channels 11..16.
constexpr std::string_view kShiftedDigits = "!@#$%^";

}  // namespace

// A single pass over the bytes; each recognized byte or escape sequence appends one command, in
// the order received.
std::vector<Command> decode_keys(std::string_view in) {
    std::vector<Command> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // An ESC with fewer than two bytes after it, or not followed by '[' or 'O', is dropped on
        // its own, and the next byte is decoded normally: ESC q gives quit.
        if (c == kEscape) {
            if (i + 2 < in.size() && (in[i + 1] == '[' || in[i + 1] == 'O')) {
                switch (in[i + 2]) {
                case 'A': out.push_back({Action::louder}); break;
                case 'B': out.push_back({Action::softer}); break;
                case 'C': out.push_back({Action::seek_forward}); break;
                case 'D': out.push_back({Action::seek_back}); break;
                default: break;
                }
                // For ESC [ A, i lands on 'A' and the loop's ++i steps past it. For ESC [ 1 ; 5 C,
                // in[i + 2] is '1', so nothing is pushed; the skip stops on 'C', which ++i then
                // passes, so a modified arrow is ignored whole.
                i += 2;
                // The rest of a longer sequence (ESC [ 1 ; 5 C, ESC [ 1 5 ~)
                // up to its final byte.
                while (i < in.size() && (in[i] >= '0' && in[i] <= ';')) ++i;
            }
            continue;
        }
        if (c >= '1' && c <= '9') {
            // '1'..'9' give channels 0..8, the mute index being one less than the digit.
            out.push_back({Action::mute, c - '1'});
            continue;
        }
        if (c == '0') {
            out.push_back({Action::mute, 9});
            continue;
        }
        // The position in kShiftedDigits picks the channel: '!' is 10 and '^' is 15.
        if (const size_t k = kShiftedDigits.find(c); k != std::string_view::npos) {
            out.push_back({Action::mute, 10 + static_cast<int>(k)});
            continue;
        }
        switch (c) {
        case ' ': out.push_back({Action::pause}); break;
        case 'n': case 'N': out.push_back({Action::next}); break;
        case 'p': case 'P': case 'b': case 'B': out.push_back({Action::previous}); break;
        case 'r': case 'R': out.push_back({Action::repeat}); break;
        case 'h': case 'H': case '?': out.push_back({Action::help}); break;
        case kCtrlL: out.push_back({Action::redraw}); break;
        case 'q': case 'Q': out.push_back({Action::quit}); break;
        default: break;
        }
    }
    return out;
}

namespace {

// Only the arrow keys' rows differ on a terminal without UTF-8.
struct HelpRow {
    // An empty ascii field means the row reads the same in both modes.
    std::string_view utf8, ascii;
};
constexpr HelpRow kHelpRows[] = {
    {"space      pause / resume", {}},
    {"← →        seek 5 s back / forward", "left right seek 5 s back / forward"},
    {"↑ ↓        volume up / down", "up down    volume up / down"},
    {"n          next file", {}},
    {"p b        previous file", {}},
    {"r          repeat on / off", {}},
    {"1-9 0      mute / unmute channel 1-10", {}},
    {"! @ # $ % ^  mute / unmute channel 11-16", {}},
    {"Ctrl-L     redraw", {}},
    {"h ?        this help", {}},
    {"q          quit", {}},
};

std::vector<std::string_view> help_lines(bool utf8) {
    std::vector<std::string_view> lines;
    // Rows with no ascii variant use the utf8 text, which is plain ASCII for them.
    for (const HelpRow& row : kHelpRows) lines.push_back(utf8 || row.ascii.empty() ? row.utf8 : row.ascii);
    return lines;
}

}  // namespace

const std::vector<std::string_view>& key_help(bool utf8) {
    // Both lists are built once, on the first call; the views point at string literals, so the
    // returned reference and its contents stay valid for the whole run.
    static const std::vector<std::string_view> kUtf8 = help_lines(true), kAscii = help_lines(false);
    return utf8 ? kUtf8 : kAscii;
}

}  // namespace zpm::tools
