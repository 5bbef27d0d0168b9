#include "platform/core/Format.h"

#include <charconv>
#include <cmath>

namespace tb {

std::string FormatFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (v == 0) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string FormatInt(int v, int digits) {
    std::string s = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    while (static_cast<int>(s.size()) < digits) s = "0" + s;
    return v < 0 ? "-" + s : s;
}

}  // namespace tb
