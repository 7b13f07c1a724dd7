// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "io/signal_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace zpm::io {

namespace {

char g_cleanup_path[kCleanupSlots][PATH_MAX];
volatile sig_atomic_t g_cleanup_used[kCleanupSlots];

// Signals whose default action ends the process and that a program can catch.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

void remove_on_signal(int sig) {
    for (int k = 0; k < kCleanupSlots; ++k)
        if (g_cleanup_used[k]) ::unlink(g_cleanup_path[k]);
    // The handler was installed to run once: the signal's default action is
    // back, so raising it again ends the process the way the shell expects.
    ::raise(sig);
}

}  // namespace

void install_cleanup_handlers() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    for (int sig : kFatalSignals) {
        struct sigaction old{};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa{};
        sa.sa_handler = remove_on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(sig, &sa, nullptr);
    }
}

SignalBlock::SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kFatalSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

int claim_cleanup_slot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < kCleanupSlots; ++k) {
        if (g_cleanup_used[k]) continue;
        std::memcpy(g_cleanup_path[k], path.c_str(), path.size() + 1);
        g_cleanup_used[k] = 1;
        return k;
    }
    return -1;
}

void release_cleanup_slot(int slot) {
    if (slot >= 0 && slot < kCleanupSlots) g_cleanup_used[slot] = 0;
}

}  // namespace zpm::io
