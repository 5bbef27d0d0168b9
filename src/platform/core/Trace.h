#pragma once
// The trace: engine and game write events here; the headless runner (or a test) installs a sink that
// stamps each one with frame and time and writes it out. Without a sink, emitting costs one branch.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace tb {

using Json = nlohmann::json;

class Trace {
public:
    using Sink = std::function<void(const std::string& event, const Json& fields)>;
    static void SetSink(Sink sink);
    static bool Active();
    static void Emit(const std::string& event, const Json& fields = Json::object());
};

// Sets the global time scale and reports the change to the trace.
void SetTimeScale(float value);

}  // namespace tb
