#include "platform/core/Format.h"

#include <cmath>

#define FMT_HEADER_ONLY
#include <fmt/format.h>

namespace tb {

namespace {

// fmt prints the shortest digits that read back as the same value, but its choice between the plain and
// the exponent notation differs from ours; take its digits and lay them out again.
template <class T>
std::string Shortest(T v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    const std::string raw = fmt::format("{}", v);

    bool negative = false;
    std::string digits;
    int pointAt = -1;  // digits before the decimal point, -1 while no point was seen
    int exponent = 0;
    size_t i = 0;
    if (i < raw.size() && raw[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < raw.size(); ++i) {
        char c = raw[i];
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == '.') {
            pointAt = static_cast<int>(digits.size());
        } else if (c == 'e' || c == 'E') {
            exponent = std::stoi(raw.substr(i + 1));
            break;
        }
    }
    if (pointAt < 0) pointAt = static_cast<int>(digits.size());
    // value = 0.digits... laid as: integer `digits` times 10^e
    int e = exponent - (static_cast<int>(digits.size()) - pointAt);
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return negative ? "-0" : "0";
    digits.erase(0, first);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++e;
    }
    const int n = static_cast<int>(digits.size());
    const std::string sign = negative ? "-" : "";

    std::string plain;
    if (e > 0) {
        // A whole number with fewer significant digits than places: the plain notation spells out the
        // number's exact value ("123456792", not "123456790"), as the standard conversion does.
        plain = fmt::format("{:.0f}", std::fabs(v));
    } else if (e == 0) {
        plain = digits;
    } else if (-e < n) {
        plain = digits.substr(0, static_cast<size_t>(n + e)) + "." + digits.substr(static_cast<size_t>(n + e));
    } else {
        plain = "0." + std::string(static_cast<size_t>(-e - n), '0') + digits;
    }

    const int sciExp = e + n - 1;
    std::string sci = digits.substr(0, 1);
    if (n > 1) sci += "." + digits.substr(1);
    std::string expDigits = std::to_string(sciExp < 0 ? -sciExp : sciExp);
    if (expDigits.size() < 2) expDigits = "0" + expDigits;
    sci += std::string(sciExp < 0 ? "e-" : "e+") + expDigits;

    return sign + (sci.size() < plain.size() ? sci : plain);
}

}  // namespace

std::string ShortestText(float v) { return Shortest(v); }
std::string ShortestText(double v) { return Shortest(v); }

std::string FormatFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (v == 0) return "0";
    return ShortestText(v);
}

std::string FormatInt(int v, int digits) {
    std::string s = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    while (static_cast<int>(s.size()) < digits) s = "0" + s;
    return v < 0 ? "-" + s : s;
}

}  // namespace tb
