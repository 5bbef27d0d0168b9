// Strict reader of URL-encoded form bodies ("a=1&b=two+words"). Anything odd is refused rather
// than guessed: a bad %-escape, a repeated field, too many fields, an over-long name or value,
// text that is not clean UTF-8.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace topbins::publisher {

struct FormLimits {
  std::size_t max_fields = 16;
  std::size_t max_name = 32;
  std::size_t max_value = 256;
};

using Form = std::map<std::string, std::string, std::less<>>;

// The fields of `body`, or nullopt with `error` set when the body is malformed.
std::optional<Form> parse_form(std::string_view body, std::string& error,
                               const FormLimits& limits = {});

// Decodes one %-escaped component ('+' is a space); nullopt on a bad escape.
std::optional<std::string> url_decode(std::string_view text);

// Encodes a component for a form body (letters, digits and "-._~" stay; the rest %XX).
std::string url_encode(std::string_view text);

}  // namespace topbins::publisher
