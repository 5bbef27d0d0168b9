/*
 * Spells bytes as hex text: AppendByteEscape writes one byte behind a lead, and UrlEncode calls it
 * for each byte outside the unreserved set.
 */
#include "platform/core/Escape.h"

namespace tb {

void AppendByteEscape(std::string& out, const char* lead, unsigned char c, HexDigits digits) {
    const char* hex = digits == HexDigits::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += lead;
    // High half first: 0x2f picks index 2, then 15, giving "2F".
    out += hex[c >> 4];
    out += hex[c & 15];
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            AppendByteEscape(out, "%", c, HexDigits::Upper);
        }
    }
    return out;
}

}  // namespace tb
