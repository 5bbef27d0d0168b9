/*
 * Converts a daily run to one line of JSON and back, and refuses input that breaks a limit.
 * Reading goes in stages: the envelope comes first, then the date, seed, screen size and step
 * count, then the pointer events, whose checks need the frame count and size just read, and last
 * the score. A stage stops at its first failure and leaves a one-line reason. The caller's record
 * is written after the last check has passed, so a refused text leaves it as it was.
 */
#include "match/daily/DailyRecord.h"

#include <cmath>
#include <ctime>

#include "platform/core/JsonInput.h"
#include "platform/render/UiInput.h"

namespace tb {

// The cast relies on the order in which DailyPointer::Kind is declared, as does the cast back in
// DailyRun's pointer observer. Reordering the enum would break both.
void HandPointer(const DailyPointer& e) {
    // The kinds are numbered as the pointer's router numbers them: 0 down, 1 move, 2 up.
    UiInput::RecordedPointer(static_cast<int>(e.kind), e.pos);
}

namespace {
// 2024 and 2000 are leap years, 2023 and 2100 are not.
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table, so it must be 1 to 12 before this is called.
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : days[m - 1];
}
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the shifted year.
    y -= m <= 2;
    // Whole 400-year cycles have a fixed 146097 days. The subtraction of 399 makes the division
    // round down for negative years.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // March becomes month 0 and February month 11. April 1 gives (153 * 1 + 2) / 5 = 31, the
    // length of March.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has era 4, year 369 of the era and day 306 of the year, so 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}
const char* KindName(DailyPointer::Kind k) {
    switch (k) {
        case DailyPointer::Kind::Down: return "down";
        case DailyPointer::Kind::Move: return "move";
        case DailyPointer::Kind::Up: return "up";
    }
    // Reached when the value is none of the three kinds.
    return "down";
}
}  // namespace

// The length is tested first because the characters are then read by index. The outputs are
// written before the range test, so "2023-13-01" returns false but leaves 13 in month; use them
// after true.
bool ParseDailyDate(const std::string& t, int& year, int& month, int& day) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    // With digits at these places std::stoi has nothing to throw about.
    year = std::stoi(t.substr(0, 4));
    month = std::stoi(t.substr(5, 2));
    day = std::stoi(t.substr(8, 2));
    // The month is checked before DaysIn uses it as an index; the order of the tests matters.
    return year >= 2000 && year <= 2999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

bool IsDailyDate(const std::string& text) {
    int y, m, d;
    return ParseDailyDate(text, y, m, d);
}

int DailyWeekday(int year, int month, int day) {
    // 1970-01-01 was a Thursday (3 counting from Monday).
    const long days = DaysFromCivil(year, month, day);
    // Adding 7 lifts the negative remainder of a day before 1970. For 2024-01-01, 19723 days leave
    // 4, and (4 + 7 + 3) % 7 = 0, a Monday.
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

std::string TodayUtc() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
    return buf;
}

// The ordered JSON type writes keys in the order they are set here, and dump without an indent
// keeps the text on one line.
std::string DailyRecord::ToJson() const {
    nlohmann::ordered_json j;
    j["kind"] = kDailyRecordKind;
    j["version"] = kDailyRecordVersion;
    j["sim"] = sim;
    j["date"] = date;
    j["seed"] = seed;
    j["size"] = {width, height};
    // The step is written as the double 1.0 / 60.0, the value Parse compares against.
    j["steps"] = {{"dt", 1.0 / 60.0}, {"frames", frames}};
    nlohmann::ordered_json evs = nlohmann::ordered_json::array();
    // Coordinates as the doubles of the floats the game saw: they read back to the same floats.
    for (const DailyPointer& e : events)
        evs.push_back({e.frame, KindName(e.kind), static_cast<double>(e.pos.x), static_cast<double>(e.pos.y)});
    j["events"] = std::move(evs);
    j["score"] = score;
    return j.dump();
}

bool ParseRecordEnvelope(const std::string& text, const RecordEnvelope& env, nlohmann::json& j, std::string& sim,
                         std::string& reason) {
    auto refuse = [&](const std::string& why) {
        reason = OneLine(why);
        return false;
    };
    const std::string noun = env.noun;
    // The size is checked before parsing, which bounds the work an oversized text can cause.
    if (text.size() > env.maxBytes)
        return refuse(noun + " of " + std::to_string(text.size()) + " bytes, more than " +
                      std::to_string(env.maxBytes));
    JsonInput reader;
    if (!reader.Parse(text, j)) return refuse("malformed " + noun + ": " + reader.error);
    if (!j.is_object()) return refuse("malformed " + noun + ": not a JSON object");
    // Once the listed keys are known to exist, callers can look them up without meeting an absent
    // one.
    for (const char* key : env.keys)
        if (!j.contains(key)) return refuse("malformed " + noun + ": no \"" + key + "\"");
    // The type test comes first because get throws on a value of another type.
    if (!j["kind"].is_string() || j["kind"].get<std::string>() != env.kind)
        return refuse("unknown " + noun + " kind " + QuoteInput(j["kind"].dump()));
    // Equal lower and upper bounds accept a single version number.
    if (!IsIntegerIn(j["version"], env.version, env.version))
        return refuse("unknown " + noun + " version " + QuoteInput(j["version"].dump()));
    if (!j["sim"].is_string()) return refuse("malformed " + noun + ": \"sim\" is not a string");
    sim = j["sim"].get<std::string>();
    // The match is exact: a run recorded under other rules could play out to another score.
    if (sim != kDailySimVersion)
        return refuse("simulation " + QuoteInput(sim) + ", this build plays " + kDailySimVersion);
    return true;
}

bool ParsePointerEvents(const nlohmann::json& events, const PointerEventsReading& how, std::vector<DailyPointer>& out,
                        std::string& reason) {
    auto refuse = [&](const std::string& why) {
        reason = OneLine(why);
        return false;
    };
    // Frames may repeat but not go back, since several events can precede one step: 3, 3, 5 passes
    // and 3, 2 is refused.
    long last = 1;
    size_t n = 0;
    for (const auto& e : events) {
        const std::string at = how.event + (" " + std::to_string(++n));
        if (!e.is_array() || e.size() != 4 || !e[0].is_number_integer() || !e[1].is_string() ||
            !IsNumberIn(e[2], -1e9, 1e9) || !IsNumberIn(e[3], -1e9, 1e9))
            return refuse(how.malformedBefore + at + how.malformedAfter +
                          "must be [frame, \"down\"|\"move\"|\"up\", x, y]");
        if (!IsIntegerIn(e[0], last, how.lastFrame))
            return refuse(at + ": frame " + e[0].dump() + " out of order or outside the " + how.span + " " +
                          std::to_string(how.lastFrame) + " frames");
        DailyPointer p;
        p.frame = e[0].get<long>();
        last = p.frame;
        const std::string kind = e[1].get<std::string>();
        if (kind == "down") p.kind = DailyPointer::Kind::Down;
        else if (kind == "move") p.kind = DailyPointer::Kind::Move;
        else if (kind == "up") p.kind = DailyPointer::Kind::Up;
        else return refuse(at + ": unknown pointer event " + QuoteInput(kind));
        const double x = e[2].get<double>(), y = e[3].get<double>();
        // The far edges belong to the screen, because the recorder clamps to them: on a width of
        // 540, x = 540 passes and 540.5 does not.
        if (x < 0 || y < 0 || x > how.width || y > how.height)
            return refuse(at + ": point outside the " + std::to_string(how.width) + "x" + std::to_string(how.height) +
                          " screen");
        p.pos = Vector2(static_cast<float>(x), static_cast<float>(y));
        // Events are appended as they pass, so after a refusal the list still holds the ones
        // before it.
        out.push_back(p);
    }
    return true;
}

bool DailyRecord::Parse(const std::string& text, DailyRecord& out, std::string& reason) {
    auto refuse = [&](const std::string& why) {
        reason = OneLine(why);
        return false;
    };
    nlohmann::json j;
    // The record is built in a local and moved out at the end.
    DailyRecord r;
    if (!ParseRecordEnvelope(text,
                             {"record",
                              kDailyRecordMaxBytes,
                              kDailyRecordKind,
                              kDailyRecordVersion,
                              {"kind", "version", "sim", "date", "seed", "size", "steps", "events", "score"}},
                             j, r.sim, reason))
        return false;
    if (!j["date"].is_string() || !IsDailyDate(j["date"].get<std::string>()))
        return refuse("invalid date " + QuoteInput(j["date"].dump()));
    r.date = j["date"].get<std::string>();
    if (!j["seed"].is_number_unsigned()) return refuse("malformed record: \"seed\" is not an unsigned integer");
    r.seed = j["seed"].get<uint64_t>();
    const auto& size = j["size"];
    if (!size.is_array() || size.size() != 2 || !IsIntegerIn(size[0], kDailyMinSize, kDailyMaxSize) ||
        !IsIntegerIn(size[1], kDailyMinSize, kDailyMaxSize))
        return refuse("size must be [W, H] in pixels, each from 240 to 4096");
    r.width = size[0].get<int>();
    r.height = size[1].get<int>();
    const auto& steps = j["steps"];
    if (!steps.is_object() || !steps.contains("dt") || !steps.contains("frames"))
        return refuse("malformed record: \"steps\" needs \"dt\" and \"frames\"");
    // The tolerance allows for rounding in the last digits of a double, not for a shortened
    // number: 0.0166667 is about 3e-8 off and is refused.
    if (!IsNumberIn(steps["dt"], 0, 1) || std::fabs(steps["dt"].get<double>() - 1.0 / 60.0) > 1e-15)
        return refuse("steps of " + QuoteInput(steps["dt"].dump()) + " s; the challenge steps 1/60 s");
    // The wide bound comes before the conversion, and the run's own limit follows with its own
    // message: 40000 frames pass here and are refused below as more than 36000.
    if (!steps["frames"].is_number_integer() || !IsIntegerIn(steps["frames"], 1, 1LL << 40))
        return refuse("malformed record: \"frames\" must be a positive integer");
    r.frames = steps["frames"].get<long>();
    if (r.frames > kDailyMaxFrames)
        return refuse(std::to_string(r.frames) + " frames, more than " + std::to_string(kDailyMaxFrames) +
                      " (a minute a kick)");
    const auto& events = j["events"];
    if (!events.is_array()) return refuse("malformed record: \"events\" is not an array");
    // The count is limited here because ParsePointerEvents does not check it.
    if (events.size() > kDailyMaxEvents)
        return refuse(std::to_string(events.size()) + " events, more than " + std::to_string(kDailyMaxEvents));
    if (!ParsePointerEvents(events, {"event", "malformed record: ", " ", "run's", r.frames, r.width, r.height},
                            r.events, reason))
        return false;
    // The score is checked for its range alone; nothing here compares it with what the events
    // would produce.
    if (!IsIntegerIn(j["score"], 0, 1000000000)) return refuse("malformed record: \"score\" must be an integer");
    r.score = j["score"].get<long long>();
    out = std::move(r);
    return true;
}

}  // namespace tb
