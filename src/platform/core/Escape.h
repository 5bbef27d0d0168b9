#pragma once
// Bytes written as text that survives where it goes: percent-encoding for addresses and forms, and the
// "\xNN" escapes of outside text in log and error lines. One byte-to-hex writer serves both, so every
// escaped byte reads the same way wherever the game writes one.
#include <string>

namespace tb {

enum class HexDigits { Upper, Lower };

// Appends `lead` and the byte as two hex digits: "%2F" (Upper) or "\x0a" (Lower).
void AppendByteEscape(std::string& out, const char* lead, unsigned char c, HexDigits digits);

// Percent-encodes everything but the unreserved characters (letters, digits, - . _ ~).
std::string UrlEncode(const std::string& text);

}  // namespace tb
