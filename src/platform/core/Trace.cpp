/*
 * Keeps one process-wide sink, forwards events to it while one is set, and reports time scale
 * changes through it.
 */
#include "platform/core/Trace.h"

#include "platform/core/Time.h"

namespace tb {

namespace {
Trace::Sink& TheSink() {
    static Trace::Sink sink;
    return sink;
}
}  // namespace

void Trace::SetSink(Sink sink) { TheSink() = std::move(sink); }
bool Trace::Active() { return static_cast<bool>(TheSink()); }
void Trace::Emit(const std::string& event, const Json& fields) {
    if (auto& s = TheSink()) s(event, fields);
}

void SetTimeScale(float value) {
    // An unchanged value returns early, so repeats emit nothing.
    if (Time::timeScale == value) return;
    Time::timeScale = value;
    if (Trace::Active()) Trace::Emit("time_scale", {{"value", value}});
}

}  // namespace tb
