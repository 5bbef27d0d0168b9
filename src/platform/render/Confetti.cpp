#include "platform/render/Confetti.h"

#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace tb {

void Confetti::Burst() {
    age_ = 0;
    if (Trace::Active()) Trace::Emit("confetti", {{"name", gameObject()->name}, {"pieces", pieces}});
}

void Confetti::Update() {
    // Real time: a celebration runs its course whatever the game clock does.
    if (age_ < 0) return;
    age_ += Time::unscaledDeltaTime;
    if (age_ >= duration) age_ = -1;
}

}  // namespace tb
