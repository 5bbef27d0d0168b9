/*
 * Turns catalog JSON and command-style values into App entries and refuses what breaks the
 * catalog's rules. parse_catalog_json checks the JSON type of each field, fills an App, hands it
 * to validate and then looks for a repeated identifier; the first bad entry fails the whole
 * catalog, so no partial list is returned. validate in turn relies on is_valid_identifier and
 * is_clean_text and can be used on entries from any source. Broken rules are reported as
 * InvalidInput.
 */
#include "publisher/catalog.hpp"

#include <cmath>
#include <cstdint>
#include <set>

#include <nlohmann/json.hpp>

#include "publisher/log_text.hpp"

namespace topbins::publisher {

// The first character must be a letter or digit, so ".x" and "-x" are refused, and "a..b" fails
// the last test. Bytes above 0x7f match no range, so the name is pure ASCII.
bool is_valid_identifier(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdentifierLength) return false;
  auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (!alnum(id.front())) return false;
  for (char c : id) {
    if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return id.find("..") == std::string_view::npos;
}

// Decodes UTF-8 by hand: the lead byte gives the length and the first bits, each following byte
// adds six more. For e2 82 ac, cp goes from 2 to 0x82 to 0x20ac. Tabs and line breaks count as
// control characters and are refused; an empty text passes.
bool is_clean_text(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return false;
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    } else return false;
    // Must come before the loop, which would otherwise read past the end when the last character
    // is cut short.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    // Overlong forms, surrogates, beyond Unicode and the C1 controls are refused.
    static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest code point that needs each length. The bytes c0 af decode to 0x2f,
    // below the 0x80 for two bytes, so this second spelling of '/' is refused.
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) ||
        (cp >= 0x80 && cp < 0xa0))
      return false;
    i += len;
  }
  return true;
}

std::optional<Platform> parse_platform(std::string_view name) {
  if (name == "Android") return Platform::Android;
  if (name == "iOS") return Platform::iOS;
  return std::nullopt;
}

const char* platform_name(Platform p) { return p == Platform::Android ? "Android" : "iOS"; }

void parse_platform_list(std::string_view list, bool& android, bool& ios) {
  android = ios = false;
  std::size_t start = 0;
  // With <=, a trailing comma still yields one empty item, which is refused: in "Android," the
  // next start is 8, equal to the size. An empty list is refused the same way. After a normal last
  // item start is size + 1 and the loop ends.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(start, comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    auto p = parse_platform(item);
    if (!p) throw InvalidInput("unknown platform \"" + quote(item) + "\" (use Android, iOS)");
    (*p == Platform::Android ? android : ios) = true;
    start = comma + 1;
  }
}

// The text can be read back by parse_platform_list, except the empty one for an application
// without a platform.
std::string platform_list(const App& app) {
  if (app.android && app.ios) return "Android,iOS";
  if (app.android) return "Android";
  if (app.ios) return "iOS";
  return "";
}

void validate(const App& app) {
  // Built before the identifier is checked but used only after, so messages carry it unquoted only
  // once it is known to be plain.
  const std::string who = "application \"" + app.identifier + "\": ";
  if (!is_valid_identifier(app.identifier))
    throw InvalidInput("identifier \"" + quote(app.identifier) +
                       "\" is not a plain identifier (letters, digits, '.', '_', '-'; "
                       "no \"..\"; at most 128 characters)");
  auto check_text = [&](const std::string& text, const char* field, std::size_t max,
                        bool required) {
    if (required && text.empty()) throw InvalidInput(who + field + " is empty");
    // Bytes, not characters: 60 two-byte letters make 120 bytes and are too long for a title.
    if (text.size() > max)
      throw InvalidInput(who + field + " is longer than " + std::to_string(max) + " bytes");
    if (!is_clean_text(text))
      throw InvalidInput(who + field + " is not clean UTF-8 text (control characters?)");
    if (text.find('$') != std::string::npos)
      throw InvalidInput(who + field +
                         " contains '$', which separates the house-ad answer's pieces");
  };
  check_text(app.title, "title", kMaxTitleLength, true);
  check_text(app.subtitle, "subtitle", kMaxSubtitleLength, false);
  if (!app.android && !app.ios) throw InvalidInput(who + "no platform");
  // NaN would slip through both comparisons, hence isfinite. Zero is allowed.
  if (!std::isfinite(app.weight) || app.weight < 0 || app.weight > kMaxWeight)
    throw InvalidInput(who + "weight must be a number from 0 to 1000000");
}

std::vector<App> parse_catalog_json(const std::string& text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // Caught ahead of its base class because only parse_error knows the byte where parsing
    // stopped.
    throw InvalidInput("catalog is not valid JSON: " + json_error(e.what(), text, e.byte));
  } catch (const nlohmann::json::exception& e) {
    throw InvalidInput("catalog is not valid JSON: " + quote(e.what(), 200));
  }
  // The order matters: [] on a non-const object would insert a null "apps" if it were missing, and
  // on an array or a number it would throw outside the try above.
  if (!doc.is_object() || !doc.contains("apps") || !doc["apps"].is_array())
    throw InvalidInput("catalog must be an object with an array \"apps\"");
  std::vector<App> apps;
  std::set<std::string> seen;
  std::size_t index = 0;
  for (const auto& entry : doc["apps"]) {
    const std::string where = "catalog entry " + std::to_string(index++);
    if (!entry.is_object()) throw InvalidInput(where + " is not an object");
    App app;
    auto text = [&](const char* key, bool required) -> std::string {
      // `entry` is const, and [] with a missing key is undefined on a const object, so contains
      // has to be asked first.
      if (!entry.contains(key)) {
        if (required) throw InvalidInput(where + ": missing \"" + key + "\"");
        return "";
      }
      if (!entry[key].is_string()) throw InvalidInput(where + ": \"" + key + "\" must be a string");
      return entry[key].get<std::string>();
    };
    auto flag = [&](const char* key, bool fallback) {
      if (!entry.contains(key)) return fallback;
      if (!entry[key].is_boolean())
        throw InvalidInput(where + ": \"" + key + "\" must be true or false");
      return entry[key].get<bool>();
    };
    app.identifier = text("identifier", true);
    app.title = text("title", true);
    app.subtitle = text("subtitle", false);
    if (entry.contains("platforms")) {
      const auto& list = entry["platforms"];
      if (!list.is_array()) throw InvalidInput(where + ": \"platforms\" must be an array");
      // A given list replaces the default of both platforms. Without the key both stay on; an
      // empty list leaves none, which validate refuses.
      app.android = app.ios = false;
      for (const auto& p : list) {
        if (!p.is_string()) throw InvalidInput(where + ": platforms must be strings");
        auto platform = parse_platform(p.get<std::string>());
        if (!platform) throw InvalidInput(where + ": unknown platform " + quote(p.dump()));
        (*platform == Platform::Android ? app.android : app.ios) = true;
      }
    }
    app.ads = flag("ads", true);
    app.promote = flag("promote", true);
    if (entry.contains("weight")) {
      if (!entry["weight"].is_number()) throw InvalidInput(where + ": \"weight\" must be a number");
      app.weight = entry["weight"].get<double>();
    }
    try {
      // The position is put in front of the message, as in: catalog entry 2: application "x":
      // title is empty. Positions count from 0.
      validate(app);
    } catch (const InvalidInput& e) { throw InvalidInput(where + ": " + e.what()); }
    if (!seen.insert(app.identifier).second)
      throw InvalidInput(where + ": identifier \"" + app.identifier + "\" appears twice");
    apps.push_back(std::move(app));
  }
  return apps;
}

bool parse_yes_no(std::string_view text) {
  if (text == "yes") return true;
  if (text == "no") return false;
  throw InvalidInput("expected yes or no, got \"" + quote(text) + "\"");
}

}  // namespace topbins::publisher
