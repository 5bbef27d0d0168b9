/*
 * Holds one process-wide JSON object of settings, which Load or Set replaces as a whole and the
 * typed getters read. A getter returns its fallback when the key is absent or holds another type,
 * with no conversion: the string "5" read through Number gives the fallback.
 */
#include "app/runner/Settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tb {

namespace {
Json& Values() {
    static Json v = Json::object();
    return v;
}

// Line number (from 1) of a byte offset in a text.
int LineOf(const std::string& text, size_t byte) {
    int line = 1;
    for (size_t i = 0; i < text.size() && i < byte; ++i)
        if (text[i] == '\n') ++line;
    return line;
}
}  // namespace

bool Settings::Load(const std::string& path, bool required, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // A missing optional file counts as success and leaves the current values in place.
        if (!required) return true;
        error = "settings file " + path + " does not exist";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "settings file " + path + " cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    try {
        Json j = Json::parse(text);
        if (!j.is_object()) {
            error = "settings file " + path + " line 1: expected a JSON object";
            return false;
        }
        // Reached only after the text has parsed as an object, so a bad file keeps the earlier
        // values.
        Values() = std::move(j);
    } catch (const Json::parse_error& e) {
        error = "settings file " + path + " line " + std::to_string(LineOf(text, e.byte > 0 ? e.byte - 1 : 0)) +
                ": not valid JSON (" + e.what() + ")";
        return false;
    }
    return true;
}

const Json& Settings::All() { return Values(); }
void Settings::Set(Json values) { Values() = std::move(values); }

std::string Settings::String(const std::string& key, const std::string& fallback) {
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : fallback;
}

double Settings::Number(const std::string& key, double fallback) {
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_number() ? it->get<double>() : fallback;
}

bool Settings::Bool(const std::string& key, bool fallback) {
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace tb
