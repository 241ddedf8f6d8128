#include "engine/Mixer.hpp"

#include <algorithm>

namespace tr::engine {

Mixer::Mixer(std::function<void(Handle)> onEnded)
    : scratch_(kMixFrames * kChannels), onEnded_(std::move(onEnded)) {
    channels_.reserve(16);
    notifier_ = std::thread([this] { notifyLoop(); });
}

Mixer::~Mixer() {
    {
        std::lock_guard lock(endedMutex_);
        quit_ = true;
    }
    endedCv_.notify_all();
    notifier_.join();
    dead_.clear();
}

void Mixer::add(std::shared_ptr<Channel> channel) {
    std::lock_guard lock(channelsMutex_);
    channels_.push_back(std::move(channel));
}

void Mixer::remove(const Channel* channel) {
    std::shared_ptr<Channel> last; // freed after the lock: a channel's teardown joins a thread
    {
        std::lock_guard lock(channelsMutex_);
        retiring_.erase(std::remove(retiring_.begin(), retiring_.end(), channel), retiring_.end());
        auto it = std::find_if(channels_.begin(), channels_.end(),
                               [&](const auto& c) { return c.get() == channel; });
        if (it == channels_.end())
            return;
        last = std::move(*it);
        channels_.erase(it);
    }
}

void Mixer::retire(std::shared_ptr<Channel> channel) {
    {
        std::lock_guard lock(channelsMutex_);
        if (channel->audible()) {
            retiring_.push_back(channel.get());
            return;
        }
    }
    remove(channel.get());
}

void Mixer::mix(float* out, std::size_t frames, bool wait) {
    bool anyEnded = false;
    {
        std::lock_guard lock(channelsMutex_);
        for (std::size_t at = 0; at < frames; at += kMixFrames) {
            std::size_t n = std::min(kMixFrames, frames - at);
            float* chunk = out + at * kChannels;
            bool written = false; // the first channel overwrites, the others add
            for (auto& c : channels_) {
                if (!c->audible())
                    continue;
                bool ended = c->mixInto(chunk, n, wait, scratch_.data(), written);
                written = true;
                if (ended) {
                    std::lock_guard e(endedMutex_);
                    ended_.push_back(c->handle());
                    anyEnded = true;
                }
            }
            if (!written)
                std::fill(chunk, chunk + n * kChannels, 0.0f);
        }
        // Released channels that have ramped out leave the mix; the notifier frees them (their
        // teardown joins a thread, which the mixing thread must not wait for).
        for (auto it = retiring_.begin(); it != retiring_.end();) {
            auto c = std::find_if(channels_.begin(), channels_.end(),
                                  [&](const auto& p) { return p.get() == *it; });
            if (c != channels_.end() && (*c)->audible()) {
                ++it;
                continue;
            }
            if (c != channels_.end()) {
                std::lock_guard e(endedMutex_);
                dead_.push_back(std::move(*c));
                channels_.erase(c);
                anyEnded = true;
            }
            it = retiring_.erase(it);
        }
    }
    if (anyEnded)
        endedCv_.notify_one();
}

void Mixer::notifyLoop() {
    std::unique_lock lock(endedMutex_);
    for (;;) {
        endedCv_.wait(lock, [&] { return quit_ || !ended_.empty() || !dead_.empty(); });
        if (quit_)
            return;
        if (!dead_.empty()) {
            std::vector<std::shared_ptr<Channel>> gone;
            gone.swap(dead_);
            lock.unlock();
            gone.clear();
            lock.lock();
            continue;
        }
        Handle h = ended_.front();
        ended_.pop_front();
        lock.unlock();
        onEnded_(h);
        lock.lock();
    }
}

} // namespace tr::engine
