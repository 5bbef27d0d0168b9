#include "platform/ads/NetworkThread.h"

namespace tb::ads {

void NetworkThread::Post(double delay, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    const double due = now_ + (delay > 0 ? delay : 0);
    queue_.emplace(std::make_pair(due, seq_++), std::move(fn));
    // The thread sleeps until something is due; later work waits for the frame that makes it due.
    if (due <= now_) cv_.notify_all();
}

bool NetworkThread::DueLocked() const { return !queue_.empty() && queue_.begin()->first.first <= now_; }

void NetworkThread::Advance(double now) {
    std::unique_lock lock(mutex_);
    if (now > now_) now_ = now;
    if (!thread_.joinable()) return;
    // Most frames nothing has fallen due: the thread is neither woken nor waited for.
    const bool due = DueLocked();
    if (!due && !running_) return;
    if (due) cv_.notify_all();
    // What is due by now is delivered before the frame goes on, so a run that is faster (or slower) than
    // real time sees every event in the same frame. Deliveries only queue work for the main loop; the
    // bound is there for a listener that blocks.
    idle_.wait_for(lock, std::chrono::milliseconds(200),
                   [this] { return stop_ || (!running_ && (queue_.empty() || queue_.begin()->first.first > now_)); });
}

size_t NetworkThread::Pending() {
    std::lock_guard lock(mutex_);
    return queue_.size() + (running_ ? 1 : 0);
}

void NetworkThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stop_ = true;
        cv_.notify_all();
    }
    thread_.join();
    std::lock_guard lock(mutex_);
    queue_.clear();
    now_ = 0;
    seq_ = 0;
}

void NetworkThread::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || DueLocked(); });
        if (stop_) return;
        auto fn = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        running_ = true;
        lock.unlock();
        fn();
        lock.lock();
        running_ = false;
        idle_.notify_all();
    }
}

}  // namespace tb::ads
