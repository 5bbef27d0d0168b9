// The simulated ad networks' behaviour as the settings file gives it: each field checked for its type and
// range, so that a wrong value is an error at load time and never reaches a network.
#include "platform/ads/MobileAds.h"
#include "platform/ads/RavoAds.h"
#include "platform/core/JsonInput.h"

namespace tb::ads {
namespace {
// The settings file was checked when it was loaded; anything wrong here keeps the defaults.
template <class B>
B ReadOrDefaults(const nlohmann::json& j) {
    B b;
    std::string key, why;
    if (!B::Read(j, b, key, why)) return B{};
    return b;
}
}  // namespace
}  // namespace tb::ads

namespace tb::gads {

bool Behaviour::Read(const nlohmann::json& j, Behaviour& b, std::string& key, std::string& why) {
    if (!j.is_object()) {
        why = "must be an object";
        return false;
    }
    JsonFields f(j);
    f.Number("init_latency", b.initLatency, 0, 3600);
    f.Number("load_latency", b.loadLatency, 0, 3600);
    f.Number("fill_rate", b.fillRate, 0, 1);
    f.Bool("fail_to_show", b.failToShow);
    f.Number("reward_seconds", b.rewardSeconds, 0, 3600);
    f.Number("reward_amount", b.rewardAmount, 0, 1e9);
    f.Integer("paid_micros", b.paidMicros, 0, 1000000000000LL);
    f.Integer("seed", b.seed, 0, 4294967295LL);
    key = f.key;
    why = f.why;
    return f.ok();
}

Behaviour Behaviour::FromJson(const nlohmann::json& j) { return tb::ads::ReadOrDefaults<Behaviour>(j); }

}  // namespace tb::gads

namespace tb::ravo {

bool Behaviour::Read(const nlohmann::json& j, Behaviour& b, std::string& key, std::string& why) {
    if (!j.is_object()) {
        why = "must be an object";
        return false;
    }
    JsonFields f(j);
    f.Bool("supported", b.supported);
    f.Bool("init_fails", b.initFails);
    f.Number("init_latency", b.initLatency, 0, 3600);
    f.Number("load_latency", b.loadLatency, 0, 3600);
    f.Number("fill_rate", b.fillRate, 0, 1);
    f.Number("video_seconds", b.videoSeconds, 0, 3600);
    f.Number("skip_after", b.skipAfter, -1, 3600);
    f.Integer("seed", b.seed, 0, 4294967295LL);
    key = f.key;
    why = f.why;
    return f.ok();
}

Behaviour Behaviour::FromJson(const nlohmann::json& j) { return tb::ads::ReadOrDefaults<Behaviour>(j); }

}  // namespace tb::ravo
