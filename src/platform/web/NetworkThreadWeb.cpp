// The ad networks' deliveries in the browser, which has no threads here: they run on the main loop, when
// the frame's Advance finds them due, in the order they fell due. Latencies stay as on the desktop, in the
// game's real time.
#include "platform/ads/NetworkThread.h"

namespace tb::ads {

void NetworkThread::Post(double delay, std::function<void()> fn) {
    stop_ = false;  // a stopped network starts again with its next post
    const double due = now_ + (delay > 0 ? delay : 0);
    queue_.emplace(std::make_pair(due, seq_++), std::move(fn));
}

bool NetworkThread::DueLocked() const { return !queue_.empty() && queue_.begin()->first.first <= now_; }

void NetworkThread::Advance(double now) {
    if (now > now_) now_ = now;
    if (running_) return;  // a delivery that advances the clock: its own loop below goes on
    // One at a time: a delivery may post more work, or stop the network.
    while (!stop_ && DueLocked()) {
        auto fn = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        running_ = true;
        fn();
        running_ = false;
    }
}

size_t NetworkThread::Pending() { return queue_.size() + (running_ ? 1 : 0); }

void NetworkThread::Stop() {
    stop_ = true;
    queue_.clear();
    now_ = 0;
    seq_ = 0;
}

void NetworkThread::Run() {}

}  // namespace tb::ads
