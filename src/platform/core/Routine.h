#pragma once
// Timed routines as C++20 coroutines. A component starts one with StartCoroutine(SomeRoutine());
// inside, `co_await WaitForSeconds{1}` waits in game time, `co_await WaitForEndOfFrame{}` until the end of the
// current frame, `co_await NextFrame{}` until the next frame, `co_await WaitUntil{pred}` until pred() holds
// (checked once a frame). A routine stops with its component.
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace tb {

enum class WaitKind { None, Seconds, SecondsRealtime, EndOfFrame, NextFrame, Until };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;  // game time (or real time) at which a timed wait ends
    long frame = 0;    // frame in which the wait began
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        bool done = false;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { done = true; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Destroy(); }

    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.promise().done; }
    WaitState& Wait() { return h_.promise().wait; }
    void Resume() {
        if (!Done()) h_.resume();
    }

private:
    void Destroy() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// Awaitables. Each records what the routine waits for in its promise; the scheduler resumes it.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate && predicate(); }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

}  // namespace tb
