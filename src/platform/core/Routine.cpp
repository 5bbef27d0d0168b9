/*
 * Fills in a coroutine's wait record as it suspends: the kind of wait, the frame it began in and,
 * where the kind needs one, a deadline or predicate. Nothing here resumes the coroutine; the
 * record is there for the scheduler to read.
 */
#include "platform/core/Routine.h"

#include "platform/core/Time.h"

namespace tb {

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = WaitKind::Seconds;
    // The deadline is fixed at this moment: 1.5 seconds awaited at time 10 ends at 11.5.
    w.until = Time::time + seconds;
    w.frame = Time::frameCount;
}
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = WaitKind::SecondsRealtime;
    w.until = Time::unscaledTime + seconds;
    w.frame = Time::frameCount;
}
void WaitForEndOfFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = WaitKind::EndOfFrame;
    w.frame = Time::frameCount;
}
void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = WaitKind::NextFrame;
    w.frame = Time::frameCount;
}
void WaitUntil::await_suspend(Routine::Handle h) const {
    auto& w = h.promise().wait;
    w.kind = WaitKind::Until;
    // Reached only when await_ready did not find the predicate already true.
    w.predicate = predicate;
    w.frame = Time::frameCount;
}

}  // namespace tb
