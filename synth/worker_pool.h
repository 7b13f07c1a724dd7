// SPDX-License-Identifier: BSD-3-Clause
// SPDX-FileCopyrightText: 2026 The ZPM player authors

// A small pool of threads that run the parts of one task side by side: the
// caller's thread and the pool's threads take the parts one after another
// until none is left, and the call returns when every part is done. A thread
// that is late to wake (on a busy machine) simply finds the parts taken, so
// the caller never waits for a thread that has not started. The synthesizer
// uses it to render its channels on several cores; what a part computes must
// not depend on which thread runs it.
//
// A caller that has work of its own beside the parts (the mix that follows
// them frame by frame) starts the parts, keeps part 0, and meanwhile takes
// parts no thread has taken: start, run_one, wait.
//
// One pool serves one caller at a time. The threads spin a little while
// between tasks before they sleep, since tasks follow each other closely.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace zpm {

// Tells the processor that this thread is polling for another's write.
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

class WorkerPool {
public:
    using Part = void (*)(void* context, int part);

    // threads: parts run at once, the caller's thread included (at least 1).
    // Throws what std::thread throws when a thread cannot start, after
    // joining the threads it had started.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    // Runs part(context, k) for k = 0 .. parts - 1.
    void run(Part part, void* context, int parts);

    // Hands parts 1 .. parts - 1 to the threads and returns at once; part 0
    // is the caller's to run. Ends with wait().
    void start(Part part, void* context, int parts);
    // Runs one part of the task that no thread has taken yet, on the
    // caller's thread; false when every part is taken.
    bool run_one();
    // Waits until the parts the threads took are done.
    void wait();

private:
    void work(int index);
    // Wakes every thread to end and joins it.
    void stop();

    std::vector<std::thread> workers_;
    // Takes and runs parts of task `generation` while it has parts left; a
    // thread that arrives after that task finds nothing to take.
    void take_parts(uint32_t generation);
    bool take_part(uint32_t generation);

    Part part_ = nullptr;
    void* context_ = nullptr;
    std::atomic<uint32_t> generation_{0};   // one more per task
    // The task's generation (high 32 bits), its part count (bits 16..31)
    // and the next part to take (bits 0..15), changed together.
    std::atomic<uint64_t> task_{0};
    std::atomic<int32_t> pending_{0};       // parts of the task not yet done
    std::atomic<bool> stopping_{false};
};

}  // namespace zpm
