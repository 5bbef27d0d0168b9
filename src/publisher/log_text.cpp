#include "publisher/log_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace topbins::publisher {
namespace {

bool is_break(char c) { return c == '\n' || c == '\r' || c == '\t'; }

bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// Characters a byte takes in a line: 4 for a \xNN escape.
std::size_t width(char c) { return is_control(c) && !is_break(c) ? 4 : 1; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

bool is_space(char c) { return c == ' ' || is_break(c); }

// The end of the JSON string whose opening quote is at `open`: the index of its closing quote,
// or the text's size when it is not closed.
std::size_t string_end(std::string_view s, std::size_t open) {
  for (std::size_t i = open + 1; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i;
  }
  return s.size();
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (is_break(c)) {
      out += ' ';
    } else if (is_control(c)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string quote(std::string_view text, std::size_t max) {
  std::size_t cut = 0, used = 0;
  while (cut < text.size() && used + width(text[cut]) <= max) used += width(text[cut++]);
  if (cut == text.size()) return one_line(text);
  while (cut > 0 && is_continuation(text[cut])) --cut;  // not inside a character
  return one_line(text.substr(0, cut)) + "...";
}

std::string quote_tail(std::string_view text, std::size_t max) {
  std::size_t start = text.size(), used = 0;
  while (start > 0 && used + width(text[start - 1]) <= max) used += width(text[--start]);
  if (start == 0) return one_line(text);
  while (start < text.size() && is_continuation(text[start])) ++start;
  return "..." + one_line(text.substr(start));
}

bool is_secret_name(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"key", "secret", "password", "passwd", "token"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string mask_secrets(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '"') {
      out += s[i++];
      continue;
    }
    const std::size_t close = string_end(s, i);
    const std::string_view name = s.substr(i + 1, close - i - 1);
    out += s.substr(i, close + 1 - i);
    i = close + 1;
    if (i >= s.size() || !is_secret_name(name)) continue;
    // A key: its value follows the colon.
    std::size_t k = i;
    while (k < s.size() && is_space(s[k])) ++k;
    if (k >= s.size() || s[k] != ':') continue;
    ++k;
    while (k < s.size() && is_space(s[k])) ++k;
    out += s.substr(i, k - i);
    i = k;
    if (i >= s.size()) break;
    if (s[i] == '"') {
      const std::size_t end = string_end(s, i);
      out += end < s.size() ? "\"***\"" : "\"***";
      i = end + 1;
    } else if (s[i] != '{' && s[i] != '[') {
      std::size_t end = i;
      while (end < s.size() && !is_space(s[end]) && s[end] != ',' && s[end] != '}' && s[end] != ']')
        ++end;
      out += "***";
      i = end;
    }
  }
  return out;
}

std::string json_error(std::string_view what, std::string_view input, std::size_t position) {
  // The parser quotes the whole token it read last, however long, secrets and all: that part is
  // replaced by a bounded, masked quote of the input up to the error.
  std::string message(what);
  // Without the parser's exception id and its boilerplate, which say nothing to the reader.
  if (message.rfind("[json.exception.", 0) == 0 && message.find("] ") != std::string::npos)
    message.erase(0, message.find("] ") + 2);
  for (std::size_t at;
       (at = message.find("syntax error while parsing value - ")) != std::string::npos;)
    message.erase(at, std::string_view("syntax error while parsing value - ").size());
  std::string expected;
  constexpr std::string_view kLastRead = "; last read: '";
  const auto at = message.find(kLastRead);
  if (at != std::string::npos) {
    const auto e = message.rfind("'; expected ");
    if (e != std::string::npos && e + 1 >= at + kLastRead.size() && message.size() - e < 100)
      expected = message.substr(e + 1);
    message.erase(at);
  }
  position = std::min(position, input.size());
  return quote(message, 200) + one_line(expected) + "; near '" +
         quote_tail(mask_secrets(input.substr(0, position))) + "'";
}

}  // namespace topbins::publisher
