// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// The exit codes every program of the project uses, so that a script can
// tell failures apart the same way whichever program it runs.
#pragma once

namespace zpm::cli {

inline constexpr int kExitOk = 0;
// The command line cannot be understood.
inline constexpr int kExitBadCommandLine = 1;
// An input cannot be read: missing, a folder, unreadable, over its size
// limit (a song that is not loaded).
inline constexpr int kExitUnreadable = 2;
// An input does not hold what its kind needs (a song with a load fault).
inline constexpr int kExitInvalid = 3;
// The output cannot be written or is an input; no sound device to play on.
inline constexpr int kExitOutput = 4;
// Ended by a signal the program caught and cleaned up after: 128 plus the
// signal's number, as a shell reports it (130 for Ctrl-C, 143 for SIGTERM).
inline constexpr int kExitSignalBase = 128;
constexpr int exit_code_of_signal(int signal_number) { return kExitSignalBase + signal_number; }

}  // namespace zpm::cli
