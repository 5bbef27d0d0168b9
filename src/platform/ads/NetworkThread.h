#pragma once
// The thread an ad network delivers its events on. Work is posted with a delay in the game's real
// (unscaled) time, which the main loop feeds in once a frame and then waits for what has fallen due, so a
// headless run at any speed sees the same latencies, in the same frames, as a player. Stop joins the thread and drops
// what is pending; the next post starts it again.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tb::ads {

class NetworkThread {
public:
    ~NetworkThread() { Stop(); }
    void Post(double delay, std::function<void()> fn);
    void Advance(double now);
    void Stop();
    bool OnThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Deliveries posted and not yet run (tests wait for them to drain).
    size_t Pending();

private:
    void Run();
    bool DueLocked() const;  // the earliest delivery has fallen due (mutex_ held)
    std::mutex mutex_;
    std::condition_variable cv_, idle_;
    std::multimap<std::pair<double, long>, std::function<void()>> queue_;
    long seq_ = 0;
    double now_ = 0;
    bool stop_ = false;
    bool running_ = false;  // a delivery is in progress
    std::thread thread_;
};

}  // namespace tb::ads
