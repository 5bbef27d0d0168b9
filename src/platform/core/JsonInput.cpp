/*
 * Turns JSON text into a value and checks fields of it, wording each refusal for whoever wrote the
 * text. Parse first runs Scan, a light pass that notes the lines of object keys and refuses deep
 * nesting and numbers too large for a double; only then does the nlohmann parser build the value
 * and judge the syntax. Both leave their findings in error and errorLine, and LineOf answers from
 * the keys noted by the latest Parse. JsonFields reads single fields and keeps the first failure
 * in key and why. QuoteInput and OneLine escape control characters in text that goes into
 * messages.
 */
#include "platform/core/JsonInput.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/core/Escape.h"

namespace tb {

namespace {
// One open container. Its path is fixed when it opens, while key or index moves along with the
// reading. In an object ':' clears expectKey and ',' sets it again, which tells a key string from
// a value string.
struct Level {
    bool object;
    std::string path;  // path of this container
    std::string key;   // objects: the key being read
    long index = 0;    // arrays: the element being read
    bool expectKey = true;
};

std::string ChildPath(const Level& l) {
    // Path "a" with key "b" gives "a.b"; an array opened there, at index 2, gives "a.b[2]". Keys
    // of the root have an empty path before them and so get no leading dot.
    if (l.object) return l.path.empty() ? l.key : l.path + "." + l.key;
    return l.path + "[" + std::to_string(l.index) + "]";
}

// The path of the innermost key being read: where a value nested too deep sits, for a reader of the file.
std::string KeyPath(const std::vector<Level>& stack) {
    // Arrays are passed over, so {"a":[[[ gives "a" and not a row of indexes. The result is empty
    // when no open object is at a value.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (it->object && !it->expectKey) return ChildPath(*it);
    return {};
}

void AppendUtf8(std::string& out, unsigned cp) {
    // The lead byte tells the length and each further byte carries six bits: 0x1f600 becomes f0 9f
    // 98 80.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Four hex digits at `at`, or -1.
long Hex4(const std::string& text, size_t at) {
    // An escape cut short by the end of the text gives -1 here, before the loop could index past
    // it.
    if (at + 4 > text.size()) return -1;
    long v = 0;
    for (size_t k = at; k < at + 4; ++k) {
        int d = std::isdigit(static_cast<unsigned char>(text[k])) ? text[k] - '0'
                : (text[k] >= 'a' && text[k] <= 'f')              ? text[k] - 'a' + 10
                : (text[k] >= 'A' && text[k] <= 'F')              ? text[k] - 'A' + 10
                                                                  : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

int LineAt(const std::string& text, size_t byte) {
    int line = 1;
    for (size_t i = 0; i < text.size() && i < byte; ++i)
        if (text[i] == '\n') ++line;
    return line;
}
}  // namespace

bool JsonInput::Scan(const std::string& text) {
    std::vector<Level> stack;
    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    auto here = [&] { return stack.empty() ? std::string() : ChildPath(stack.back()); };
    while (i < n) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '{' || c == '[') {
            // Tested before the push, so the stack never holds more than kMaxDepth containers,
            // whatever the input.
            if (static_cast<int>(stack.size()) >= kMaxDepth) {
                std::string at = KeyPath(stack);
                error = "nested deeper than " + std::to_string(kMaxDepth) + " levels" +
                        (at.empty() ? "" : " at " + QuoteInput(at));
                errorLine = line;
                return false;
            }
            std::string path = here();
            stack.push_back({c == '{', path, {}, 0, true});
            ++i;
        } else if (c == '}' || c == ']') {
            // The kind of bracket is not compared and a stray closer is ignored; pairing is left
            // to the parser.
            if (!stack.empty()) stack.pop_back();
            ++i;
        } else if (c == ',') {
            if (!stack.empty()) {
                if (stack.back().object) stack.back().expectKey = true;
                else ++stack.back().index;
            }
            ++i;
        } else if (c == ':') {
            if (!stack.empty()) stack.back().expectKey = false;
            ++i;
        } else if (c == '"') {
            ++i;
            std::string raw;  // the text decoded as the parser will, so that paths match its keys
            while (i < n && text[i] != '"') {
                if (text[i] == '\n') ++line;  // not valid JSON; the parser says so
                // A backslash as the very last byte has nothing to escape and is kept as text, so
                // text[i + 1] below stays in range.
                if (text[i] != '\\' || i + 1 >= n) {
                    raw += text[i++];
                    continue;
                }
                char e = text[i + 1];
                i += 2;
                switch (e) {
                    case 'n': raw += '\n'; break;
                    case 't': raw += '\t'; break;
                    case 'r': raw += '\r'; break;
                    case 'b': raw += '\b'; break;
                    case 'f': raw += '\f'; break;
                    case 'u': {
                        long cp = Hex4(text, i);
                        if (cp < 0) break;
                        i += 4;
                        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < n && text[i] == '\\' && text[i + 1] == 'u') {
                            long low = Hex4(text, i + 2);
                            if (low >= 0xdc00 && low < 0xe000) {
                                cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                                i += 6;
                            }
                        }
                        AppendUtf8(raw, static_cast<unsigned>(cp));
                        break;
                    }
                    default: raw += e; break;  // \" \\ \/
                }
            }
            ++i;
            // A string value arrives with expectKey false, because the ':' before it cleared the
            // flag, and so is not noted as a key.
            if (!stack.empty() && stack.back().object && stack.back().expectKey) {
                stack.back().key = raw;
                // emplace leaves an existing entry alone: a path that occurs twice keeps the line
                // of its first occurrence.
                keyLines_.emplace(ChildPath(stack.back()), line);
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t start = i;
            while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-' || text[i] == '+' ||
                             text[i] == '.' || text[i] == 'e' || text[i] == 'E'))
                ++i;
            // Bounds the copy for very long numbers. An integer cut to 400 digits is still far
            // above the double limit of about 1.8e308.
            std::string token = text.substr(start, std::min<size_t>(i - start, 400));
            double v = std::strtod(token.c_str(), nullptr);
            // 1e999 becomes infinity and stops here with its path and line, before the parser sees
            // it.
            if (std::isinf(v)) {
                std::string at = here();
                error = (at.empty() ? std::string("a number") : QuoteInput(at)) + " is out of range (" +
                        QuoteInput(token, 24) + ")";
                errorLine = line;
                return false;
            }
        } else {
            // Blanks and the letters of true, false and null carry no structure; wrong characters
            // pass too, for the parser to refuse.
            ++i;
        }
    }
    return true;
}

namespace {
// Keys whose values are secrets: their text never reaches an error line.
bool SecretKey(const std::string& key) {
    // Lower-casing and matching anywhere in the name cast a wide net: "ApiKey" and "access_token"
    // count, but so does "keyboard".
    std::string k;
    for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"key", "secret", "password", "token"})
        if (k.find(word) != std::string::npos) return true;
    return false;
}

// The text of every string value of a secret key in `text`, as far as it goes when it is broken (to its
// closing quote, or to the end of its line).
std::vector<std::string> SecretValues(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = text.find('"', i)) != std::string::npos) {
        size_t end = text.find('"', i + 1);
        if (end == std::string::npos) break;
        std::string key = text.substr(i + 1, end - i - 1);
        size_t j = end + 1;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        // A string without ':' after it is no key. It is skipped whole, so that its closing quote
        // is not taken for an opening one.
        if (j >= text.size() || text[j] != ':') {
            i = end + 1;
            continue;
        }
        ++j;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j < text.size() && text[j] == '"' && SecretKey(key)) {
            size_t v = j + 1, stop = v;
            while (stop < text.size() && text[stop] != '"' && text[stop] != '\n' && text[stop] != '\r') {
                // Steps over the escaped character too, so \" does not end the value. The text is
                // kept undecoded.
                if (text[stop] == '\\' && stop + 1 < text.size()) ++stop;
                ++stop;
            }
            if (stop > v) out.push_back(text.substr(v, stop - v));
            i = stop;
            continue;
        }
        i = j;
    }
    return out;
}

// The parser's message on one line: what it last read shortened, and any secret of the input hidden.
constexpr size_t kQuotedChars = 80;
std::string ParserMessage(const std::string& text, const std::string& what) {
    std::string msg = what;
    // "[json.exception.parse_error.101] parse error at line 2, column 0: ": the caller names the line itself.
    if (msg.rfind("[json.exception.", 0) == 0) {
        if (size_t close = msg.find("] "); close != std::string::npos) msg.erase(0, close + 2);
        if (msg.rfind("parse error at line ", 0) == 0)
            if (size_t colon = msg.find(": "); colon != std::string::npos) msg.erase(0, colon + 2);
    }
    static const std::string kLastRead = "last read: '";
    if (size_t at = msg.find(kLastRead); at != std::string::npos) {
        size_t from = at + kLastRead.size();
        size_t to = msg.rfind('\'');
        // The last quote in the message ends the token, since the token may contain quotes itself.
        // If only the opening quote exists, the token runs to the end.
        if (to == std::string::npos || to < from) to = msg.size();
        std::string token = msg.substr(from, to - from);
        if (token.size() > kQuotedChars) token = token.substr(0, kQuotedChars) + "...";
        msg = msg.substr(0, from) + token + (to < msg.size() ? msg.substr(to) : "");
    }
    for (const std::string& secret : SecretValues(text)) {
        // A secret shows in the message as its text up to the first character the parser spells out.
        std::string shown = secret.substr(0, std::min(secret.size(), msg.size()));
        // Longest prefix first: for the value "abcdef" and a message holding "abcd", six and five
        // characters miss, then four match and become "***". The search ends at three characters,
        // since shorter pieces would also blank out unrelated words.
        for (size_t n = shown.size(); n >= 1; --n) {
            std::string part = shown.substr(0, n);
            size_t p;
            bool hit = false;
            while ((p = msg.find(part)) != std::string::npos) {
                msg.replace(p, part.size(), "***");
                hit = true;
            }
            if (hit || n <= 3) break;
        }
    }
    return OneLine(msg);
}
}  // namespace

bool JsonInput::Parse(const std::string& text, nlohmann::json& out) {
    // A reused object must not carry an error or key lines over from an earlier text.
    error.clear();
    errorLine = 0;
    keyLines_.clear();
    if (!Scan(text)) return false;
    try {
        // The assignment runs only after a complete parse, so `out` keeps its former value when
        // Parse returns false.
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        error = "not valid JSON (" + ParserMessage(text, e.what()) + ")";
        errorLine = LineAt(text, e.byte > 0 ? e.byte - 1 : 0);
        return false;
    } catch (const nlohmann::json::exception& e) {
        // These exceptions carry no byte position, so errorLine stays 0. The handler has to come
        // second, because parse_error derives from this type.
        error = "not valid JSON (" + ParserMessage(text, e.what()) + ")";
        return false;
    }
    return true;
}

int JsonInput::LineOf(const std::string& path) const {
    auto it = keyLines_.find(path);
    // Lines start at 1, so 0 can only mean an unknown path. Array elements have no entry of their
    // own: "a[2].b" can be found, "a[2]" cannot.
    return it == keyLines_.end() ? 0 : it->second;
}

std::string QuoteInput(const std::string& text, size_t maxChars) {
    std::string out = "\"";
    size_t shown = 0;
    for (unsigned char c : text) {
        // The limit counts input bytes, not the characters written for them: with maxChars 3,
        // "abcd" gives "abc..." and a byte spelled \x01 still counts as one.
        if (shown++ >= maxChars) {
            out += "...";
            break;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            AppendByteEscape(out, "\\x", c, HexDigits::Lower);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Unlike QuoteInput it adds no quotes, sets no limit and passes bytes from 0x80 up unchanged, so
// UTF-8 text stays readable.
std::string OneLine(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f) AppendByteEscape(out, "\\x", c, HexDigits::Lower);
        else out += static_cast<char>(c);
    }
    return out;
}

bool IsIntegerIn(const nlohmann::json& v, long long lo, long long hi) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<unsigned long long>();
            // The order matters: a negative hi would turn huge as unsigned, and u may be cast to
            // signed only once it is known not to exceed hi. 18446744073709551615 would otherwise
            // compare as -1.
            return hi >= 0 && u <= static_cast<unsigned long long>(hi) && static_cast<long long>(u) >= lo;
        }
        auto s = v.get<long long>();
        return s >= lo && s <= hi;
    }
    return false;
}

// Both bounds are inclusive, and integers count as numbers here.
bool IsNumberIn(const nlohmann::json& v, double lo, double hi) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    return std::isfinite(d) && d >= lo && d <= hi;
}

namespace {
std::string Range(double lo, double hi) {
    auto text = [](double d) {
        // Whole bounds print without decimals, as in "0 to 100"; the 1e15 limit keeps the cast
        // within long long. to_string writes six decimals, so 0.25 comes out as "0.250000" and is
        // trimmed below.
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        std::string t = std::to_string(d);
        while (!t.empty() && t.back() == '0') t.pop_back();
        return t;
    };
    return text(lo) + " to " + text(hi);
}
}  // namespace

// After one failure every later call returns false at once, so key and why keep describing the
// first bad field. A missing field is no failure: v keeps the value the caller put there.
bool JsonFields::Bool(const char* key, bool& v) {
    if (!this->key.empty()) return false;
    auto it = j_.find(key);
    if (it == j_.end()) return true;
    if (!it->is_boolean()) {
        this->key = key;
        why = "must be true or false";
        return false;
    }
    v = it->get<bool>();
    return true;
}

// Follows the same rules as Bool. v is written only after the range check, so a refused value
// never reaches the caller.
bool JsonFields::Number(const char* key, double& v, double lo, double hi) {
    if (!this->key.empty()) return false;
    auto it = j_.find(key);
    if (it == j_.end()) return true;
    if (!IsNumberIn(*it, lo, hi)) {
        this->key = key;
        why = "must be a number from " + Range(lo, hi);
        return false;
    }
    v = it->get<double>();
    return true;
}

bool JsonFields::IntegerField(const char* key, long long& v, long long lo, long long hi) {
    if (!this->key.empty()) return false;
    auto it = j_.find(key);
    if (it == j_.end()) return true;
    // A number written with a fraction or exponent, such as 3.0, is stored as floating point and
    // refused even though its value is whole.
    if (!IsIntegerIn(*it, lo, hi)) {
        this->key = key;
        why = "must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    v = it->get<long long>();
    return true;
}

}  // namespace tb
