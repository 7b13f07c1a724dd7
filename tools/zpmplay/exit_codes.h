// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// zpmplay's exit codes, for every verb: the numbers all the project's
// programs use (cli/exit_codes.h), named for what zpmplay does.
#pragma once

#include "cli/exit_codes.h"
#include "zpm/zpm.h"

namespace zpm::tools {

enum ExitCode : int {
    kExitOk = cli::kExitOk,
    kExitUsage = cli::kExitBadCommandLine,   // 1: the command line cannot be understood
    kExitNotLoaded = cli::kExitUnreadable,   // 2: a song not loaded (missing, empty, too large, ...)
    kExitLoadFault = cli::kExitInvalid,      // 3: a song does not hold what it declares
    kExitOutput = cli::kExitOutput,          // 4: the output cannot be written; no sound device
    kExitInterrupted = cli::kExitSignalBase + 2,   // 130: Ctrl-C while playing (128 + SIGINT)
};

static_assert(kExitInterrupted == cli::exit_code_of_signal(2), "Ctrl-C is SIGINT, 2 on every Linux");

// The exit code of a libzpm load status.
inline int exit_code_of(int status) {
    switch (status) {
    case ZPM_OK: return kExitOk;
    case ZPM_LOAD_FAULT: return kExitLoadFault;
    default: return kExitNotLoaded;
    }
}

// Of several failures, the one a run exits with: the first.
inline int first_failure(int so_far, int code) { return so_far != kExitOk ? so_far : code; }

// The text that lists the codes in --help.
inline constexpr const char* kExitCodeHelp =
    "Exit codes: 0 success, 1 bad command line, 2 a song not loaded, 3 a song with a load\n"
    "fault, 4 the output cannot be written or no sound device opens, 128+N ended by signal N\n"
    "(130 Ctrl-C).";

}  // namespace zpm::tools
