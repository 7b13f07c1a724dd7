// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// Files to remove if the program dies by a signal: the temporary files a
// program writes before it renames them onto their targets. A handler for
// every fatal signal the program has left at its default removes the listed
// files and then lets the signal end the process as it would have, so a
// shell still sees 130 for Ctrl-C and 143 for SIGTERM. Only what is
// async-signal-safe runs in the handler: fixed buffers, flags and unlink().
#pragma once

#include <signal.h>

#include <string>

namespace zpm::io {

// Files listed at once at most: a program writes a few files at a time, but a
// set of stems holds one per channel (16) until the last one is complete.
inline constexpr int kCleanupSlots = 20;

// Installs the handlers (once per process; a signal that is ignored, as
// under nohup, or handled by the program itself stays as it is).
void install_cleanup_handlers();

// Lists path; returns its slot, or -1 when the list is full or the name too
// long (the file is then not removed on a signal). Call it, and create the
// file, while a SignalBlock is held, so that no signal finds a file the list
// does not know.
int claim_cleanup_slot(const std::string& path);
// Takes the slot's file off the list (after it was renamed or removed).
void release_cleanup_slot(int slot);

// Holds the fatal signals back while it lives.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t old_;
};

}  // namespace zpm::io
