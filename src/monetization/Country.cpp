/*
 * Turns the location answer into plain strings: FromJson accepts nothing but a JSON object, and
 * Field converts each member by its type, giving an empty string for one that is absent, null, an
 * array or an object.
 */
#include "monetization/Country.h"

namespace tb {

namespace {
std::string Field(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    // dump writes the JSON spelling, so the number 12.5 becomes "12.5" and true becomes "true".
    if (it->is_number() || it->is_boolean()) return it->dump();
    return "";
}
}  // namespace

bool Country::FromJson(const std::string& text, Country& c, std::string& error) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    // On that path c is left untouched.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "Cannot read the location answer as a JSON object";
        return false;
    }
    c.businessName = Field(j, "businessName");
    c.businessWebsite = Field(j, "businessWebsite");
    c.city = Field(j, "city");
    c.continent = Field(j, "continent");
    c.country = Field(j, "country");
    c.countryCode = Field(j, "countryCode");
    c.ipName = Field(j, "ipName");
    c.ipType = Field(j, "ipType");
    c.isp = Field(j, "isp");
    c.lat = Field(j, "lat");
    c.lon = Field(j, "lon");
    c.org = Field(j, "org");
    c.query = Field(j, "query");
    c.region = Field(j, "region");
    c.status = Field(j, "status");
    return true;
}

}  // namespace tb
