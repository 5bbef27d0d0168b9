/*
 * Holds the program's settings as one JSON object and answers typed lookups in it. Load turns a
 * file into text, and Parse checks its syntax and the known keys before it replaces the stored
 * object, so a failed read leaves the earlier settings in force. Lookups return the caller's
 * fallback when a key is missing or has another type. ApplyIdentity copies a few values into other
 * classes, so it has to run after loading to have an effect.
 */
#include "platform/core/Settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ads/MobileAds.h"
#include "platform/ads/RavoAds.h"
#include "platform/core/Application.h"
#include "platform/core/JsonInput.h"
#include "platform/net/Reachability.h"

namespace tb {

namespace {
// Built on first use, so it is ready even for code that runs during static initialization.
// Starting as an object rather than null lets lookups work before anything is loaded.
Json& Values() {
    static Json v = Json::object();
    return v;
}

enum class Kind { String, Bool, Choice, StringList, Object, Network1, Network2 };
struct KnownKey {
    const char* key;
    Kind kind;
};
// The keys the game reads, with what each must hold. Other keys are left alone (a newer game may know them).
const KnownKey kKnown[] = {
    {"publisher_url", Kind::String},
    {"geolocation_url", Kind::String},
    {"geolocation_key", Kind::String},
    {"bundle_identifier", Kind::String},
    {"platform", Kind::String},
    {"store_web_url", Kind::String},
    {"shared_privacy_url", Kind::String},
    {"reachability", Kind::String},
    {"BannerID", Kind::String},
    {"InterstitialID", Kind::String},
    {"RewardedID", Kind::String},
    {"RewardedInterstitialID", Kind::String},
    {"AppOpenID", Kind::String},
    {"Ravo_ID", Kind::String},
    {"VIDEO_PLACEMENT", Kind::String},
    {"REWARDED_VIDEO_PLACEMENT", Kind::String},
    {"allowAds", Kind::Bool},
    {"testMode", Kind::Bool},
    {"StoreName", Kind::Choice},
    {"AllowCP", Kind::Choice},
    {"useAdmob", Kind::Choice},
    {"useRavo", Kind::Choice},
    {"useLumoAds", Kind::Choice},
    {"bannerPos", Kind::Choice},
    {"NotificationHeading", Kind::StringList},
    {"NotificationTagline", Kind::StringList},
    {"store_pages", Kind::Object},
    {"first_network", Kind::Network1},
    {"second_network", Kind::Network2},
};

// The first value of a known key that has the wrong type or range: its path and why; empty when all fit.
std::pair<std::string, std::string> FirstWrongValue(const Json& all) {
    // Goes in table order, not file order: of two wrong values, the one listed earlier in kKnown
    // is reported. An absent key is skipped, so none is mandatory.
    for (const KnownKey& k : kKnown) {
        auto it = all.find(k.key);
        if (it == all.end()) continue;
        const Json& v = *it;
        std::string key, why;
        switch (k.kind) {
            case Kind::String:
                if (!v.is_string()) return {k.key, "must be a text"};
                break;
            case Kind::Bool:
                if (!v.is_boolean()) return {k.key, "must be true or false"};
                break;
            case Kind::Choice:
                // Accepts any text, or a whole number from 0 to 1000; -1, 2.5 and 1001 are
                // refused.
                if (!v.is_string() && !IsIntegerIn(v, 0, 1000)) return {k.key, "must be a name or a row number"};
                break;
            case Kind::StringList:
                // An empty array passes, as all_of holds for no elements.
                if (!v.is_array() || !std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); }))
                    return {k.key, "must be an array of texts"};
                break;
            case Kind::Object:
                if (!v.is_object()) return {k.key, "must be an object"};
                break;
            case Kind::Network1: {
                gads::Behaviour b;
                // Read runs only for its checks, and `b` is dropped. A wrong field "seed" is
                // returned as "first_network.seed", the path form LineOf looks up; an empty key
                // means the value as a whole is wrong, so the outer name stands alone.
                if (!gads::Behaviour::Read(v, b, key, why))
                    return {key.empty() ? k.key : std::string(k.key) + "." + key, why};
                break;
            }
            case Kind::Network2: {
                ravo::Behaviour b;
                if (!ravo::Behaviour::Read(v, b, key, why))
                    return {key.empty() ? k.key : std::string(k.key) + "." + key, why};
                break;
            }
        }
    }
    return {};
}
}  // namespace

bool Settings::Load(const std::string& path, bool required, std::string& error) {
    std::error_code ec;
    // The error_code overload does not throw; a failed check counts as a missing file. Without
    // `required` that is a success which leaves the stored settings and `error` untouched.
    if (!std::filesystem::exists(path, ec)) {
        if (!required) return true;
        error = OneLine("settings file " + path + ": does not exist");
        return false;
    }
    // Binary mode hands the parser the bytes as they are, without newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = OneLine("settings file " + path + ": cannot be read");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), path, error);
}

bool Settings::Parse(const std::string& text, const std::string& path, std::string& error) {
    auto fail = [&](int line, const std::string& why) {
        error = OneLine("settings file " + path + (line > 0 ? " line " + std::to_string(line) : "") + ": " + why);
        return false;
    };
    Json j;
    JsonInput reader;
    if (!reader.Parse(text, j)) return fail(reader.errorLine, reader.error);
    if (!j.is_object()) return fail(1, "expected a JSON object");
    auto [key, why] = FirstWrongValue(j);
    if (!key.empty()) return fail(reader.LineOf(key), QuoteInput(key) + " " + why);
    // Reached only after every check has passed. The object is replaced, not merged: keys missing
    // from the new text are gone.
    Values() = std::move(j);
    return true;
}

// This is the live object, so its content changes with the next Parse or Set.
const Json& Settings::All() { return Values(); }
// Stores the values without the checks Parse makes; the typed lookups still test the type of what
// they return.
void Settings::Set(Json values) { Values() = std::move(values); }

std::string Settings::String(const std::string& key, const std::string& fallback) {
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : fallback;
}

double Settings::Number(const std::string& key, double fallback) {
    auto& v = Values();
    auto it = v.find(key);
    // Integers count as numbers too and are converted to double.
    return it != v.end() && it->is_number() ? it->get<double>() : fallback;
}

bool Settings::Bool(const std::string& key, bool fallback) {
    auto& v = Values();
    auto it = v.find(key);
    // Only a JSON true or false counts; 1 or "true" gives the fallback.
    return it != v.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

void Settings::ApplyIdentity() {
    // The current value serves as the fallback, so a setting that is absent leaves the field as it
    // was.
    Application::identifier = String("bundle_identifier", Application::identifier);
    Application::platform = String("platform", Application::platform);
    Reachability::mode = String("reachability", Reachability::mode);
}

}  // namespace tb
