/*
 * Turns the page's query string into checked options and builds the default settings for its
 * origin. The string is cut into parts at "&" and each part at its first "=", and only then are
 * key and value percent-decoded, so an encoded "&" or "=" stays part of the text. Each known key
 * has its own test of the whole value; a value that fails adds a warning and leaves the option as
 * it was.
 */
#include "app/runner/WebQuery.h"

#include <nlohmann/json.hpp>
#include <regex>

namespace tb {

namespace {

// -1 marks a character that is no hex digit; Decode tests for it before it combines two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding with "+" as a space; a broken escape is kept as it is.
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            // "%4A" gives 4 * 16 + 10 = 74, the letter J. An escape cut short by the end of the
            // text, as in "100%", goes to the branch below.
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// When a key is repeated the last valid value wins: "seed=5&seed=x" keeps 5 and adds one warning.
WebQuery ParseWebQuery(const std::string& query) {
    WebQuery q;
    std::string rest = query;
    if (!rest.empty() && rest[0] == '?') rest.erase(0, 1);
    if (auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('&', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        // Moved on before the empty part is skipped, or "a&&b" would loop forever. After the last
        // part it lies past the end, which stops the loop.
        start = end + 1;
        if (part.empty()) continue;
        size_t eq = part.find('=');
        // Without a "=" the whole part is the key and the value is empty, so a bare "trace" gets a
        // warning.
        std::string key = Decode(part.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : Decode(part.substr(eq + 1));
        std::smatch m;
        auto wrong = [&](const char* expected) {
            q.warnings.push_back(key + " must be " + expected + ", got \"" + value.substr(0, 64) + "\"");
        };
        if (key == "trace") {
            if (value == "1" || value == "true") q.trace = true;
            else if (value == "0" || value == "false") q.trace = false;
            else wrong("1 or 0");
        } else if (key == "seed") {
            // Nineteen digits are at most 9999999999999999999, which fits in 64 unsigned bits, so
            // stoull cannot overflow.
            if (std::regex_match(value, std::regex(R"(\d{1,19})"))) q.seed = std::stoull(value);
            else wrong("a whole number");
        } else if (key == "scene") {
            if (std::regex_match(value, std::regex(R"([A-Za-z0-9_]{1,64})"))) q.scene = value;
            else wrong("a scene name");
        } else if (key == "size") {
            // Five digits a side keep stoi in range, and a zero side as in "0x600" is refused.
            // Both sides are set together or not at all.
            if (std::regex_match(value, m, std::regex(R"((\d{1,5})x(\d{1,5}))")) && std::stoi(m[1]) >= 1 &&
                std::stoi(m[2]) >= 1) {
                q.width = std::stoi(m[1]);
                q.height = std::stoi(m[2]);
            } else {
                wrong("WxH in pixels");
            }
        } else if (key == "data") {
            // It names a folder: letters, digits, - and _ only, so it can never leave the data root.
            if (std::regex_match(value, std::regex(R"([A-Za-z0-9_-]{1,40})"))) q.dataName = value;
            else wrong("a name of letters, digits, - and _");
        } else if (key == "duel") {
            // The link's long code, or the short code typed from the challenger's screen (its alphabet
            // has no 0, O, 1 or I); nothing else reaches the service's address.
            std::string upper = value;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            // The long code is matched as typed because its case matters; only the short one is
            // taken in upper case, "abc234" as "ABC234". Their lengths never overlap.
            if (std::regex_match(value, std::regex(R"([A-Za-z0-9_-]{22,64})"))) q.duel = value;
            else if (std::regex_match(upper, std::regex(R"([A-HJ-NP-Z2-9]{6})"))) q.duel = upper;
            else wrong("a duel code");
        }
    }
    return q;
}

std::string WebDefaultSettings(const std::string& origin) {
    // Starts as an object so that an empty origin gives "{}" and not "null".
    nlohmann::json j = nlohmann::json::object();
    if (!origin.empty()) j["publisher_url"] = origin + "/";
    if (!origin.empty()) j["geolocation_url"] = origin + "/";
    return j.dump();
}

}  // namespace tb
