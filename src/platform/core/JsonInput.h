#pragma once
// Reading JSON that comes from outside the program (scripts, settings, level data): a parse that cannot
// crash on any input and errors that fit on one line. Before nlohmann's parser sees the text, one pass
// over it caps the nesting depth (later copies and dumps of a value recurse) and rejects numbers that no
// double holds (`1e999`), and it notes the line of every key so that a later check can name it.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace tb {

class JsonInput {
public:
    static constexpr int kMaxDepth = 64;

    // Parses `text`. False with `error` (no file name, no line; see `errorLine`) on bad input.
    bool Parse(const std::string& text, nlohmann::json& out);
    std::string error;
    int errorLine = 0;  // 0 when the error has no place in the text

    // Line (from 1) of the key at `path` ("first_network.seed", "levels[2].time"); 0 when unknown.
    int LineOf(const std::string& path) const;

private:
    bool Scan(const std::string& text);
    std::map<std::string, int> keyLines_;
};

// Outside text as it may appear inside an error line: quoted, control characters and bytes outside
// ASCII escaped, long texts shortened.
std::string QuoteInput(const std::string& text, size_t maxChars = 60);
// A message made safe for one log line: control characters (newlines included) are escaped.
std::string OneLine(const std::string& text);

// Whether a JSON number lies in [lo, hi] as an integer (no fraction).
bool IsIntegerIn(const nlohmann::json& v, long long lo, long long hi);
// Whether a JSON value is a finite number in [lo, hi].
bool IsNumberIn(const nlohmann::json& v, double lo, double hi);

// Reads optional fields of one JSON object with their types and ranges checked. A missing field keeps its
// value; the first wrong one stops the reading and is named in `key` with the reason in `why`.
class JsonFields {
public:
    explicit JsonFields(const nlohmann::json& object) : j_(object) {}
    bool Bool(const char* key, bool& v);
    bool Number(const char* key, double& v, double lo, double hi);
    template <class Int>
    bool Integer(const char* key, Int& v, long long lo, long long hi) {
        long long x = v;
        if (!IntegerField(key, x, lo, hi)) return false;
        v = static_cast<Int>(x);
        return true;
    }
    bool ok() const { return key.empty(); }
    std::string key, why;

private:
    bool IntegerField(const char* key, long long& v, long long lo, long long hi);
    const nlohmann::json& j_;
};

}  // namespace tb
