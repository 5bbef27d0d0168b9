#pragma once
// The real game host, headless, for tests: a trace collected in memory (left in a file when the test fails),
// frames at a fixed step, the trace read back, and the scene's objects looked up by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "app/runner/Headless.h"
#include "platform/render/Ui.h"

namespace tb::test {

// The first live object of that name in the running scene, or null.
inline GameObject* Named(const std::string& name) {
    for (auto& o : Engine::Current().objects())
        if (!o->destroyed() && o->name == name) return o.get();
    return nullptr;
}
inline bool Shown(const std::string& name) {
    GameObject* g = Named(name);
    return g && g->activeInHierarchy();
}
// The text of the named object's label, empty when there is none.
inline std::string TextOf(const std::string& name) {
    GameObject* g = Named(name);
    return g && g->GetComponent<Text>() ? g->GetComponent<Text>()->text() : "";
}

struct HostRun {
    std::vector<std::string> trace;
    TraceWriter writer;
    GameHost host;
    float dt = 1.f / 60.f;

    HostRun() {
        writer.capture = &trace;
        host.AttachTrace(&writer);
    }
    ~HostRun() {
        // A failing test leaves its trace behind for reading.
        if (::testing::Test::HasFailure()) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string path =
                ::testing::TempDir() + "topbins-" + info->test_suite_name() + "." + info->name() + ".jsonl";
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                for (auto& l : trace) std::fprintf(f, "%s\n", l.c_str());
                std::fclose(f);
                std::fprintf(stderr, "trace written to %s\n", path.c_str());
            }
        }
    }
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) host.Frame(dt);
    }
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / dt + 0.5)); }
    // Steps until the predicate holds or `seconds` of real time have passed; returns whether it held.
    template <class F>
    bool StepUntil(F&& pred, double seconds) {
        int frames = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < frames; ++i) {
            if (pred()) return true;
            host.Frame(dt);
        }
        return pred();
    }

    // Trace lines holding `needle`.
    size_t Count(const std::string& needle) const {
        size_t n = 0;
        for (auto& l : trace)
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }
    std::vector<Json> Events(const std::string& event) const {
        std::vector<Json> out;
        for (auto& l : trace) {
            Json j = Json::parse(l);
            if (j["event"] == event) out.push_back(j);
        }
        return out;
    }
    // A place in the trace, and every line from there on, parsed.
    size_t Mark() const { return trace.size(); }
    std::vector<Json> Since(size_t from) const {
        std::vector<Json> out;
        for (size_t i = from; i < trace.size(); ++i) out.push_back(Json::parse(trace[i]));
        return out;
    }
    // Sounds started since `from`, by clip.
    std::vector<std::string> SoundsSince(size_t from) const {
        std::vector<std::string> out;
        for (auto& j : Since(from))
            if (j["event"] == "sound") out.push_back(j["clip"]);
        return out;
    }
};

}  // namespace tb::test
