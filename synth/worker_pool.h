// A small pool of threads that run the parts of one task side by side: part
// 0 on the caller's thread, the others on the pool's threads, and the call
// returns when every part is done. The synthesizer uses it to render its
// channels on several cores; what a part computes must not depend on which
// thread runs it.
//
// One pool serves one caller at a time. The threads spin briefly between
// frames before they sleep, since frames follow each other closely.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace zpm {

class WorkerPool {
public:
    using Part = void (*)(void* context, int part);

    // threads: parts run at once, the caller's thread included (at least 1).
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    // Runs part(context, k) for k = 0 .. threads() - 1.
    void run(Part part, void* context);

private:
    void work(int index);

    std::vector<std::thread> workers_;
    Part part_ = nullptr;
    void* context_ = nullptr;
    std::atomic<uint32_t> generation_{0};   // one more per task; odd values never used
    std::atomic<int32_t> pending_{0};       // parts of the task still running
    std::atomic<bool> stopping_{false};
};

}  // namespace zpm
