#pragma once
// Addresses and choices read from the settings file, shared by the monetization components.
#include <string>

#include <nlohmann/json.hpp>

namespace tb::monetization {

// The publisher's service, always ending in "/" (setting `publisher_url`).
std::string PublisherBase();
// The store's web pages of an application: `store_web_url` + "store/apps/details?id=" + the encoded id.
std::string StoreDetailsPage(const std::string& identifier);
// A Yes/No (or other enumerated) choice: the row name or its number; `fallback` otherwise.
int Choice(const std::string& key, const char* const* rows, int count, int fallback);
// The debug-log text of a double, shortest form that reads back the same ("1", "2.5").
std::string DoubleText(double v);

}  // namespace tb::monetization
