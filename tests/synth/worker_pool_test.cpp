#include "synth/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>

namespace zpm {
namespace {

struct Seen {
    std::atomic<int> parts{0};
    std::atomic<int> open_to_sigint{0};
};

void note_mask(void* context, int part) {
    auto& seen = *static_cast<Seen*>(context);
    if (part != 0) {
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
        pool.run(note_mask, &seen);
    }
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(seen.parts.load(), 3);
    EXPECT_EQ(seen.open_to_sigint.load(), 0);
    EXPECT_EQ(sigismember(&before, SIGINT), sigismember(&after, SIGINT));
    EXPECT_EQ(sigismember(&before, SIGTERM), sigismember(&after, SIGTERM));
}

}  // namespace
}  // namespace zpm
