// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

#include "synth/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace zpm {
namespace {

struct Seen {
    std::thread::id caller = std::this_thread::get_id();
    int parts_total = 0;
    std::atomic<int> parts{0};
    std::atomic<int> started{0};
    std::atomic<int> open_to_sigint{0};
};

// Each part waits until every part has started, so that each runs on a
// thread of its own: the caller's and each pool thread.
void note_mask(void* context, int) {
    auto& seen = *static_cast<Seen*>(context);
    seen.started.fetch_add(1);
    while (seen.started.load() < seen.parts_total) std::this_thread::yield();
    if (std::this_thread::get_id() != seen.caller) {
        sigset_t now;
        pthread_sigmask(SIG_SETMASK, nullptr, &now);
        if (!sigismember(&now, SIGINT) || !sigismember(&now, SIGTERM)) ++seen.open_to_sigint;
    }
    ++seen.parts;
}

// A signal sent to a program must not land on a pool thread: a tool's
// cleanup handler would run there while the tool's own thread holds the
// signals back, and could miss a file it is about to register. The
// caller's own mask is left as it was.
TEST(WorkerPool, ThreadsTakeNoProcessSignalsAndTheCallersMaskStays) {
    sigset_t before, after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    Seen seen;
    {
        WorkerPool pool(3);
        seen.parts_total = pool.threads();
        pool.run(note_mask, &seen, pool.threads());
    }
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(seen.parts.load(), 3);
    EXPECT_EQ(seen.open_to_sigint.load(), 0);
    EXPECT_EQ(sigismember(&before, SIGINT), sigismember(&after, SIGINT));
    EXPECT_EQ(sigismember(&before, SIGTERM), sigismember(&after, SIGTERM));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZPM_UNDER_SANITIZER 1
#endif

// A pool whose threads cannot all start (no address space left for their
// stacks) joins the ones it started and throws, with the caller's signal
// mask as it was: the caller sees a failure, and the process goes on.
TEST(WorkerPool, ThreadsThatCannotStartThrowAfterTheOthersAreJoined) {
#ifdef ZPM_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer's runtime needs address space of its own";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto limited = [] {
        sigset_t before, after;
        pthread_sigmask(SIG_SETMASK, nullptr, &before);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{in_use + (16u << 20), in_use + (16u << 20)};
        setrlimit(RLIMIT_AS, &limit);
        bool thrown = false;
        try {
            WorkerPool pool(64);
        } catch (const std::system_error&) {
            thrown = true;
        }
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
        const bool mask_kept = sigismember(&before, SIGINT) == sigismember(&after, SIGINT);
        std::exit(thrown && mask_kept ? 0 : 1);
    };
    EXPECT_EXIT(limited(), testing::ExitedWithCode(0), "");
#endif
}

struct Tally {
    std::vector<std::atomic<int>> runs;
    explicit Tally(int parts) : runs(parts) {}
};

// Parts are taken by whichever thread comes free: every part of every task
// runs exactly once, however many parts a task has against the threads, and
// the call returns only when all are done.
TEST(WorkerPool, EveryPartOfEveryTaskRunsOnce) {
    for (int threads : {1, 2, 3}) {
        WorkerPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (int parts : {1, 2, 3, 4, 7, 16}) {
            for (int task = 0; task < 200; ++task) {
                Tally tally(parts);
                pool.run([](void* context, int part) {
                    static_cast<Tally*>(context)->runs[part].fetch_add(1, std::memory_order_relaxed);
                }, &tally, parts);
                for (int k = 0; k < parts; ++k)
                    ASSERT_EQ(tally.runs[k].load(), 1)
                        << threads << " threads, " << parts << " parts, task " << task << ", part " << k;
            }
        }
    }
}

}  // namespace
}  // namespace zpm
