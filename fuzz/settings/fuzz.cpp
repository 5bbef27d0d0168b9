// The settings file: any bytes load or give one error line; what loads can be read by every getter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../FuzzCheck.h"
#include "platform/core/Settings.h"
#include "platform/ads/MobileAds.h"
#include "platform/ads/RavoAds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!tb::Settings::Parse(text, "settings.json", error)) {
        tb::fuzz::RequireOneLine(error);
        return 0;
    }
    // What the game reads after loading must not throw.
    auto& all = tb::Settings::All();
    tb::gads::Behaviour::FromJson(all.value("first_network", nlohmann::json::object()));
    tb::ravo::Behaviour::FromJson(all.value("second_network", nlohmann::json::object()));
    tb::Settings::String("publisher_url", "");
    tb::Settings::Bool("testMode", false);
    tb::Settings::Number("anything", 0);
    (void)all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    tb::Settings::Set(nlohmann::json::object());
    return 0;
}
