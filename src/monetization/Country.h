#pragma once
// The answer of the IP-geolocation service, read by field name. Numbers are kept in their text form.
#include <string>

#include <nlohmann/json.hpp>

namespace tb {

struct Country {
    std::string businessName, businessWebsite, city, continent, country, countryCode, ipName, ipType, isp, lat, lon,
        org, query, region, status;

    // False (with `error`) when the text is not a JSON object.
    static bool FromJson(const std::string& text, Country& out, std::string& error);
};

}  // namespace tb
