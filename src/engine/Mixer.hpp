#pragma once
// Mixes every playing channel into the output and hands end-of-stream events to a thread of
// its own, which calls the engine back (never from the output callback itself).

#include "engine/Channel.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tr::engine {

class Mixer {
public:
    // `onEnded` runs on the mixer's notifier thread for each stream that played to its end.
    explicit Mixer(std::function<void(Handle)> onEnded);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    void add(std::shared_ptr<Channel> channel);
    // Returns when the channel is out of the mix (waits for a mix in progress).
    void remove(const Channel* channel);
    // Takes a released channel out of the mix once it has ramped out (at once when it is not
    // heard); the notifier thread frees it then.
    void retire(std::shared_ptr<Channel> channel);

    // Writes `frames` mixed frames to `out`. `wait`: wait for producers (manual output).
    void mix(float* out, std::size_t frames, bool wait);

private:
    static constexpr std::size_t kMixFrames = 1024;
    void notifyLoop();

    std::mutex channelsMutex_; // protects channels_ and scratch_; held for a whole mix
    std::vector<std::shared_ptr<Channel>> channels_;
    std::vector<const Channel*> retiring_; // released, still ramping out
    std::vector<float> scratch_;

    std::function<void(Handle)> onEnded_;
    std::mutex endedMutex_; // protects ended_ and quit_
    std::condition_variable endedCv_;
    std::deque<Handle> ended_;
    std::vector<std::shared_ptr<Channel>> dead_; // retired channels for the notifier to free
    bool quit_ = false;
    std::thread notifier_;
};

} // namespace tr::engine
