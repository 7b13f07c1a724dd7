// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/worker_pool.h"

#include <csignal>

#include "synth/numerics.h"

namespace zpm {

namespace {

// Polling before a thread sleeps, a few hundred microseconds: enough to catch
// the next task on an idle machine (the mix of a batch of frames comes in
// between), since a wake-up from sleep costs tens of microseconds on a
// virtual machine; short enough not to hold a busy machine's core for long.
constexpr int kSpinRounds = 8192;

template <typename Ready>
void spin_then_wait(const std::atomic<uint32_t>& value, uint32_t seen, Ready ready) {
    for (int i = 0; i < kSpinRounds; ++i) {
        if (ready()) return;
        cpu_pause();
    }
    while (!ready()) value.wait(seen, std::memory_order_acquire);
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
    // The pool's threads take no signals sent to the process: a program's
    // handler (a tool that removes its half-written file on Ctrl-C) then
    // runs on a thread of the program's own, which may hold the signals
    // back while it brings its state into step. New threads inherit the
    // mask, so it is set only around their start.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        for (int k = 1; k < threads; ++k) workers_.emplace_back([this, k] { work(k); });
    } catch (...) {
        // A thread the system would not start (or no memory for its
        // record): the ones already running are stopped and joined, so
        // that the failure reaches the caller instead of ending the process.
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        stop();
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
    stopping_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool WorkerPool::take_part(uint32_t generation) {
    uint64_t task = task_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t part = static_cast<uint32_t>(task & 0xFFFF);
        const uint32_t parts = static_cast<uint32_t>(task >> 16) & 0xFFFF;
        if (static_cast<uint32_t>(task >> 32) != generation || part >= parts) return false;
        if (task_.compare_exchange_weak(task, task + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            part_(context_, static_cast<int>(part));
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
            return true;
        }
    }
}

void WorkerPool::take_parts(uint32_t generation) {
    while (take_part(generation)) {}
}

void WorkerPool::start(Part part, void* context, int parts) {
    part_ = part;
    context_ = context;
    pending_.store(parts - 1, std::memory_order_relaxed);
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    task_.store(uint64_t{generation} << 32 | uint64_t(static_cast<uint32_t>(parts) & 0xFFFF) << 16 | 1u,
                std::memory_order_release);
    generation_.store(generation, std::memory_order_release);
    if (!workers_.empty()) generation_.notify_all();
}

bool WorkerPool::run_one() { return take_part(generation_.load(std::memory_order_relaxed)); }

void WorkerPool::wait() {
    take_parts(generation_.load(std::memory_order_relaxed));
    // Parts another thread took may still be running.
    for (int i = 0; i < kSpinRounds && pending_.load(std::memory_order_acquire) != 0; ++i) cpu_pause();
    for (int32_t left; (left = pending_.load(std::memory_order_acquire)) != 0;)
        pending_.wait(left, std::memory_order_acquire);
}

void WorkerPool::run(Part part, void* context, int parts) {
    if (workers_.empty() || parts <= 1) {
        for (int k = 0; k < parts; ++k) part(context, k);
        return;
    }
    start(part, context, parts);
    part(context, 0);
    wait();
}

void WorkerPool::work(int) {
    uint32_t seen = 0;
    for (;;) {
        spin_then_wait(generation_, seen,
                       [&] { return generation_.load(std::memory_order_acquire) != seen; });
        seen = generation_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire)) return;
        // The engine's arithmetic mode holds on every thread that renders.
        FpModeGuard fp_mode;
        take_parts(seen);
    }
}

}  // namespace zpm
