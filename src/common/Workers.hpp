#pragma once
// Worker threads that nothing waits for on the normal path, but that never outlive the state they
// touch: the registry's owner waits for all of them when it goes away. Before that it asks them
// to stop: workers that only fetch (a directory search, a download) watch `stopRequested` and
// give up at once, so an exit never waits for a request's time limit.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tr {

class WorkerRegistry {
public:
    WorkerRegistry() = default;
    WorkerRegistry(const WorkerRegistry&) = delete;
    WorkerRegistry& operator=(const WorkerRegistry&) = delete;
    ~WorkerRegistry() { joinAll(); }

    // Starts `work` on a new thread. Safe from any thread, including a worker.
    void start(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        reapFinished();
        auto& entry = workers_.emplace_back();
        entry.done = std::make_shared<std::atomic<bool>>(false);
        entry.thread = std::thread([work = std::move(work), done = entry.done] {
            work();
            done->store(true);
        });
    }

    // Set once the owner is going away; never cleared.
    const std::atomic<bool>& stopRequested() const { return stopping_; }
    void requestStop() { stopping_.store(true); }

    // Waits for every worker started so far (and those they start meanwhile).
    void joinAll() {
        for (;;) {
            std::list<Entry> taken;
            {
                std::lock_guard lock(mutex_);
                if (workers_.empty())
                    return;
                taken.swap(workers_);
            }
            for (auto& e : taken)
                if (e.thread.joinable())
                    e.thread.join();
        }
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Caller must lock.
    void reapFinished() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_; // protects workers_
    std::list<Entry> workers_;
    std::atomic<bool> stopping_{false};
};

} // namespace tr
