// The publisher's catalog: the applications the service knows, and the checks every entry passes
// before it reaches the store or an answer.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace topbins::publisher {

enum class Platform { Android, iOS };

// One application of the publisher.
struct App {
  std::string identifier;  // bundle identifier, also the picture file name
  std::string title;
  std::string subtitle;
  bool android = true;
  bool ios = true;
  bool ads = true;      // the ads-status answer: "Yes" when on
  bool promote = true;  // may be chosen for cross-promotion and house ads
  double weight = 1.0;  // relative chance among the candidates

  bool runs_on(Platform p) const { return p == Platform::Android ? android : ios; }
  bool operator==(const App&) const = default;
};

// A catalog entry or a request value that breaks a rule; the message says which and why.
struct InvalidInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxIdentifierLength = 128;
inline constexpr std::size_t kMaxTitleLength = 100;
inline constexpr std::size_t kMaxSubtitleLength = 200;
inline constexpr double kMaxWeight = 1e6;

// A plain bundle identifier: letters, digits, '.', '_' and '-', starting with a letter or digit,
// no "..", at most kMaxIdentifierLength bytes. Such a name is safe as a file name.
bool is_valid_identifier(std::string_view id);

// Valid UTF-8 without control characters.
bool is_clean_text(std::string_view text);

std::optional<Platform> parse_platform(std::string_view name);  // "Android" or "iOS", exactly
const char* platform_name(Platform p);

// "Android", "iOS" or "Android,iOS" (the order and spaces around commas do not matter).
void parse_platform_list(std::string_view list, bool& android, bool& ios);
std::string platform_list(const App& app);

// Throws InvalidInput when the entry breaks a rule. Texts containing '$' are refused: the
// house-ad answer joins title, identifier and subtitle with '$' and must keep its three pieces.
void validate(const App& app);

// Parses catalog JSON: {"apps": [{"identifier": ..., "title": ..., "subtitle": ...,
// "platforms": ["Android", "iOS"], "ads": true, "promote": true, "weight": 1}, ...]}.
// Every entry is validated; the error names the entry.
std::vector<App> parse_catalog_json(const std::string& text);

bool parse_yes_no(std::string_view text);  // "yes" / "no"; throws InvalidInput otherwise

}  // namespace topbins::publisher
