/*
 * Turns points in time into UTC text and reads such text back, along with several looser local
 * layouts. ParseDateTime trims the text and tries the strict ISO reader first, then the
 * token-based local one. Both readers only fill a Fields, and ToTimePoint then checks the ranges
 * and converts, by calendar arithmetic when a zone was given and through mktime otherwise.
 * Unreadable input comes back as an empty optional at every stage, and nothing is kept between
 * calls.
 */
#include "shell/DateTimeText.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace tb::shell {

namespace {

using namespace std::chrono;

// The time parts default to zero, so a text with a date alone means midnight; the zero date is
// refused by ValidDate, so the date must be filled in.
struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool utc = false;
    int offsetMinutes = 0;  // east of UTC, when utc
};

// The plain bounds come first so that the casts to unsigned never see a negative number; ok() then
// knows the month lengths and leap years and refuses 2025-02-29.
bool ValidDate(int y, int m, int d) {
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    return year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}.ok();
}

// Second 60 is let through for leap seconds; in UTC, 23:59:60 becomes 00:00:00 of the next day.
bool ValidTime(int h, int mi, int s) { return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 60; }

std::optional<Clock::time_point> ToTimePoint(const Fields& f) {
    if (!ValidDate(f.year, f.month, f.day) || !ValidTime(f.hour, f.minute, f.second)) return std::nullopt;
    if (f.utc) {
        sys_days d =
            year_month_day{year{f.year}, month{static_cast<unsigned>(f.month)}, day{static_cast<unsigned>(f.day)}};
        // The offset is subtracted because it counts east of UTC: 09:26 at +02:00 has an offset of
        // 120 and gives 07:26 UTC.
        auto t = d + hours{f.hour} + minutes{f.minute} + seconds{f.second} - minutes{f.offsetMinutes};
        return time_point_cast<Clock::duration>(t);
    }
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2025 is stored as 125 and 2.
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // A negative flag lets mktime work out itself whether daylight saving time applies on that
    // date.
    tm.tm_isdst = -1;
    std::time_t tt = std::mktime(&tm);
    if (tt == static_cast<std::time_t>(-1)) return std::nullopt;
    return Clock::from_time_t(tt);
}

// Splits into runs of digits and of letters; the separators between them are kept as single characters.
struct Token {
    enum Kind { Number, Word, Sep } kind;
    std::string text;
    // Set for Number tokens only; words and separators leave it at 0.
    int value = 0;
};

std::vector<Token> Tokens(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            // Nine digits fit a 32-bit int, so std::stoi cannot throw. A longer run gives an empty
            // list, which ParseLocal refuses as too short.
            if (j - i > 9) return {};
            out.push_back({Token::Number, s.substr(i, j - i), std::stoi(s.substr(i, j - i))});
            i = j;
        } else if (std::isalpha(c)) {
            size_t j = i;
            while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
            std::string w = s.substr(i, j - i);
            // Upper case lets "am" and "Am" match the "AM" test in ParseLocal.
            for (auto& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            out.push_back({Token::Word, w});
            i = j;
        } else if (c == ' ') {
            ++i;  // spaces only separate
            // A run of spaces gives a single separator token, so two spaces between date and time
            // read like one.
            if (!out.empty() && out.back().kind != Token::Sep) out.push_back({Token::Sep, " "});
        } else {
            out.push_back({Token::Sep, std::string(1, static_cast<char>(c))});
            ++i;
        }
    }
    return out;
}

// ISO-8601: 2025-03-14T09:26:53Z, with optional fraction, zone offset or none, 'T' or a space.
std::optional<Clock::time_point> ParseIso(const std::string& s) {
    int y, mo, d, h, mi, n = 0;
    // %n is not counted in sscanf's result; it stores how many characters were read. Asking for 10
    // refuses short forms such as "2025-3-14", which reads only 9 and is left to ParseLocal.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) return std::nullopt;
    Fields f{y, mo, d};
    size_t i = 10;
    if (i == s.size()) return ToTimePoint(f);
    if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
    ++i;
    int m = 0;
    // Hour and minute must take five characters, so "2025-03-14 9:26" fails here and is read by
    // ParseLocal instead.
    if (std::sscanf(s.c_str() + i, "%2d:%2d%n", &h, &mi, &m) != 2 || m != 5) return std::nullopt;
    f.hour = h;
    f.minute = mi;
    i += 5;
    if (i < s.size() && s[i] == ':') {
        if (i + 3 > s.size() || !std::isdigit(static_cast<unsigned char>(s[i + 1])) ||
            !std::isdigit(static_cast<unsigned char>(s[i + 2])))
            return std::nullopt;
        f.second = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
        i += 3;
        // The fraction is skipped, not kept, but a point or comma needs at least one digit after
        // it.
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
            ++i;
            size_t start = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            if (i == start) return std::nullopt;
        }
    }
    if (i == s.size()) return ToTimePoint(f);
    if ((s[i] == 'Z' || s[i] == 'z') && i + 1 == s.size()) {
        f.utc = true;
        return ToTimePoint(f);
    }
    if (s[i] == '+' || s[i] == '-') {
        int oh, om = 0, k = 0;
        const char* z = s.c_str() + i + 1;
        // The branches accept +05:30, +0530 and +05 in turn. Each checks both the characters read
        // and the total length, so nothing may follow the zone; the empty bodies are intended, as
        // sscanf has already filled oh and om.
        if (std::sscanf(z, "%2d:%2d%n", &oh, &om, &k) == 2 && k == 5 && i + 6 == s.size()) {
        } else if (std::sscanf(z, "%2d%2d%n", &oh, &om, &k) == 2 && k == 4 && i + 5 == s.size()) {
        } else if (std::sscanf(z, "%2d%n", &oh, &k) == 1 && k == 2 && i + 3 == s.size()) {
            om = 0;
        } else {
            return std::nullopt;
        }
        if (oh > 14 || om > 59) return std::nullopt;
        f.utc = true;
        // "-05:30" gives -330, which ToTimePoint subtracts, moving the UTC time later.
        f.offsetMinutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        return ToTimePoint(f);
    }
    return std::nullopt;
}

// The local formats older versions wrote: a date of three numbers separated by '/', '.' or '-', then a
// time h:mm[:ss] with an optional AM/PM. Day and month are told apart by the separator and the values:
// with AM/PM, or a second number above 12, month comes first; otherwise day first.
std::optional<Clock::time_point> ParseLocal(const std::string& s) {
    std::vector<Token> t = Tokens(s);
    if (t.size() < 5) return std::nullopt;
    // Both date separators must be the same, so "3/14-2025" is refused.
    if (t[0].kind != Token::Number || t[1].kind != Token::Sep || t[2].kind != Token::Number ||
        t[3].kind != Token::Sep || t[4].kind != Token::Number || t[1].text != t[3].text)
        return std::nullopt;
    const std::string sep = t[1].text;
    if (sep != "/" && sep != "." && sep != "-") return std::nullopt;
    size_t i = 5;
    if (i < t.size() && t[i].kind == Token::Sep && t[i].text == ".") ++i;  // "14.03.2025." of some languages
    int h = 0, mi = 0, sec = 0;
    bool pm = false, am = false;
    if (i < t.size()) {
        if (t[i].kind != Token::Sep || t[i].text != " ") return std::nullopt;
        ++i;
        if (i + 2 >= t.size() || t[i].kind != Token::Number || t[i + 1].text != ":" || t[i + 2].kind != Token::Number)
            return std::nullopt;
        h = t[i].value;
        mi = t[i + 2].value;
        i += 3;
        if (i + 1 < t.size() && t[i].text == ":" && t[i + 1].kind == Token::Number) {
            sec = t[i + 1].value;
            i += 2;
        }
        // The space before AM or PM is optional, since "53AM" already splits into a number and a
        // word.
        if (i < t.size() && t[i].kind == Token::Sep && t[i].text == " ") ++i;
        if (i < t.size() && t[i].kind == Token::Word) {
            if (t[i].text == "AM") am = true;
            else if (t[i].text == "PM") pm = true;
            else return std::nullopt;
            ++i;
        }
        if (i != t.size()) return std::nullopt;
        if (am || pm) {
            if (h < 1 || h > 12) return std::nullopt;
            // The remainder turns 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM
            // gives 12 and 9 PM gives 21.
            h = h % 12 + (pm ? 12 : 0);
        }
    }
    Fields f;
    f.hour = h;
    f.minute = mi;
    f.second = sec;
    const int a = t[0].value, b = t[2].value, c = t[4].value;
    // The number of digits written decides which end holds the year; a date with no four-digit
    // number at either end is refused.
    if (t[0].text.size() == 4) {  // year first: 2025/03/14
        f.year = a;
        f.month = b;
        f.day = c;
    } else if (t[4].text.size() == 4) {
        f.year = c;
        // Only '/' dates can be month first. "3/14/2025" is March 14 because 14 cannot be a month,
        // "3/4/2025" without AM or PM is 3 April, and "14/3/2025 9:26 AM" stays day first because
        // 14 is above 12.
        bool monthFirst = sep == "/" && (am || pm || b > 12) && a <= 12;
        f.month = monthFirst ? a : b;
        f.day = monthFirst ? b : a;
    } else {
        return std::nullopt;
    }
    return ToTimePoint(f);
}

}  // namespace

std::string FormatUtc(Clock::time_point t) {
    // floor rounds towards the past even before 1970, where truncation would round up, so the time
    // of day below is never negative.
    auto secs = floor<seconds>(t);
    sys_days day = floor<days>(secs);
    year_month_day ymd{day};
    hh_mm_ss<seconds> hms{secs - day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return buf;
}

std::optional<Clock::time_point> ParseDateTime(const std::string& raw) {
    size_t a = raw.find_first_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    size_t b = raw.find_last_not_of(" \t");
    std::string s = raw.substr(a, b - a + 1);
    if (auto t = ParseIso(s)) return t;
    return ParseLocal(s);
}

}  // namespace tb::shell
