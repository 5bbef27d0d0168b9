/*
 * Turns settings into values that callers can use directly, with a fallback for each missing one.
 * Base addresses get a closing slash so that paths can be appended.
 */
#include "monetization/Config.h"

#include "platform/core/Format.h"

#include "platform/core/Settings.h"
#include "platform/core/JsonInput.h"
#include "platform/net/Http.h"

namespace tb::monetization {

std::string PublisherBase() {
    std::string base = Settings::String("publisher_url", "http://127.0.0.1:8080/");
    if (base.empty() || base.back() != '/') base += '/';
    return base;
}

std::string StoreDetailsPage(const std::string& identifier) {
    std::string base = Settings::String("store_web_url", "https://play.google.com/");
    if (base.empty() || base.back() != '/') base += '/';
    return base + "store/apps/details?id=" + UrlEncode(identifier);
}

// A setting may hold a row's index or its exact text. With count 3, the integer 2 gives 2, while 3
// or -1 gives the fallback, as do unmatched text and other JSON types.
int Choice(const std::string& key, const char* const* rows, int count, int fallback) {
    auto& all = Settings::All();
    auto it = all.find(key);
    if (it == all.end()) return fallback;
    if (it->is_number_integer()) return IsIntegerIn(*it, 0, count - 1) ? it->get<int>() : fallback;
    if (it->is_string())
        for (int i = 0; i < count; ++i)
            if (it->get<std::string>() == rows[i]) return i;
    return fallback;
}

std::string DoubleText(double v) { return ShortestText(v); }

}  // namespace tb::monetization
