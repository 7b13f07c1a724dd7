// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The terminal under the player: raw keys without echo and a hidden cursor
// for as long as a Terminal lives, and the terminal's own settings back on
// every way out: normal exit, q, Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, a stop
// (Ctrl-Z, raw again on continue), and an abort (std::terminate, SIGABRT,
// a crash), after which the process still ends as it would have.
//
// The signals that end the player only set a flag (quit_signal()); the
// player leaves its loop, restores the terminal and exits 128 + the signal.
// SIGWINCH and the continue after a stop ask for a redraw (take_redraw()).
#pragma once

#include <string>

namespace zpm::tools {

// Catches the signals that end the player (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) and the resize signal. Call once, before the first Terminal.
void install_player_signals();
// The ending signal caught, or 0.
int quit_signal();
// True once after a resize or a continue: the display is to be drawn anew.
bool take_redraw();

// What a terminal can do, from the environment: TERM=dumb (or no TERM)
// cannot move the cursor, so the player shows its one-line form there.
bool terminal_is_dumb(const char* term_env);

class Terminal {
public:
    Terminal();    // raw mode and hidden cursor on standard input and output
    ~Terminal();   // the saved settings and the cursor back
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Columns of the terminal (80 when it does not say).
    static int width();
    // Waits up to timeout_ms for input and returns what arrived (empty on
    // time-out or a signal).
    static std::string read_input(int timeout_ms);
};

}  // namespace zpm::tools
