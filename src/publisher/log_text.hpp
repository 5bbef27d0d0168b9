// How the service's messages quote text that came from outside (a request, a catalog file, the
// command line): one line, at most about kMaxQuoted characters with "..." where it was cut, and
// the value of any key named like a secret shown as ***. Every warning and error goes through it,
// so no input can make a log line long, split it or put a secret into it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace topbins::publisher {

inline constexpr std::size_t kMaxQuoted = 120;

// `text` as one line: line breaks and tabs become a space, other control characters \xNN.
std::string one_line(std::string_view text);

// The start of `text` as one line, at most `max` characters, "..." after it when cut.
std::string quote(std::string_view text, std::size_t max = kMaxQuoted);

// The end of `text` as one line, at most `max` characters, "..." before it when cut.
std::string quote_tail(std::string_view text, std::size_t max = kMaxQuoted);

// True for a key named like a secret: it contains "key", "secret", "password", "passwd" or
// "token", in any case.
bool is_secret_name(std::string_view name);

// JSON text with the value of every key named like a secret replaced by ***: a string keeps its
// quotes ("***", or "*** when the text ends inside it), a number or word becomes ***. Works on
// broken and cut-off text too, erring on the side of hiding more.
std::string mask_secrets(std::string_view json);

// The error line of a JSON parse error at byte `position` of `input`: `what` (the parser's own
// message) without the token it quotes, then the input just before the error, secrets masked.
std::string json_error(std::string_view what, std::string_view input, std::size_t position);

}  // namespace topbins::publisher
