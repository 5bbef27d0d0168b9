/*
 * Turns form text into a map of decoded fields, and plain text back into its escaped shape.
 * parse_form cuts the body at '&' and each pair at its first '=' before it decodes, so an escaped
 * %26 or %3D stays part of a value. It then checks the decoded text, and the first problem ends
 * the reading with no fields returned. url_encode writes a space as %20 and '+' as %2B, and
 * url_decode reads both back.
 */
#include "publisher/form.hpp"

#include "publisher/catalog.hpp"

namespace topbins::publisher {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> url_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be there: "%41" has i + 2 = 2 below size 3 and passes, "%4" has 2 against
      // 2 and is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string url_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte such as 0xC3 shifts to 12 and gives %C3; a negative char would index
  // before the table.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<Form> parse_form(std::string_view body, std::string& error,
                               const FormLimits& limits) {
  Form form;
  if (body.empty()) return form;
  std::size_t start = 0;
  // The equals sign lets "a=1&" run once more with start 4 at size 4, so that the empty pair after
  // the last '&' is refused.
  while (start <= body.size()) {
    std::size_t amp = body.find('&', start);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(start, amp - start);
    start = amp + 1;
    if (pair.empty()) {
      error = "empty field";
      return std::nullopt;
    }
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      error = "field without '='";
      return std::nullopt;
    }
    auto name = url_decode(pair.substr(0, eq));
    auto value = url_decode(pair.substr(eq + 1));
    if (!name || !value) {
      error = "bad %-escape";
      return std::nullopt;
    }
    if (name->empty() || name->size() > limits.max_name || !is_clean_text(*name)) {
      error = "bad field name";
      return std::nullopt;
    }
    if (value->size() > limits.max_value) {
      error =
          "field \"" + *name + "\" is longer than " + std::to_string(limits.max_value) + " bytes";
      return std::nullopt;
    }
    if (!is_clean_text(*value)) {
      error = "field \"" + *name + "\" is not clean UTF-8 text";
      return std::nullopt;
    }
    // Tested before the insert, so with the default of 16 a seventeenth field is refused here,
    // even a repeated one.
    if (form.size() >= limits.max_fields) {
      error = "more than " + std::to_string(limits.max_fields) + " fields";
      return std::nullopt;
    }
    if (!form.emplace(std::move(*name), std::move(*value)).second) {
      error = "repeated field";
      return std::nullopt;
    }
    if (amp == body.size()) break;
  }
  return form;
}

}  // namespace topbins::publisher
