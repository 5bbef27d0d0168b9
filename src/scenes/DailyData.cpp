/*
 * Turns a date into a fixed set of kicks. ParseDailyRules checks JSON text against set ranges and
 * fills a DailyRules, LoadDailyRules feeds it from a file, and MakeDailyKicks takes the rules of
 * the date's weekday and draws each kick from a generator seeded by a hash of the date text.
 * Nothing else feeds the draws, so equal rules and equal date text give equal kicks. DailySeedFor
 * derives a separate seed from the same hash, and the two setting functions hand out process-wide
 * values by reference.
 */
#include "scenes/DailyData.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/core/JsonInput.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {
// The position is the index into DailyRules::days, which DailyWeekday's result indexes too, so the
// order must not change.
const char* const kDayNames[7] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// splitmix64: the date's own sequence, independent of the game's random numbers.
struct DateRandom {
    uint64_t state;
    uint64_t Next() {
        // The state moves by a fixed step and only a mixed copy is returned, so the n-th draw
        // depends on the seed and n alone.
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The shift leaves 53 bits, as many as a double holds exactly, and the factor is 2 to the
    // power -53, so the result stays below 1.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Both ends are included: 0 to 4 takes the remainder by 5. Needs lo <= hi, which the parser's
    // min-first check ensures; equal ends still use up one draw.
    int RangeInt(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
};

uint64_t HashDate(const std::string& date) {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    // Reading bytes as unsigned gives the same hash whether or not the platform's char is signed.
    for (unsigned char c : date) h = (h ^ c) * 1099511628211ULL;
    return h;
}

// Positions on the pitch in whole centimetres: the same on every machine whatever its sine's last bit.
float Centimetres(double v) { return static_cast<float>(std::round(v * 100) / 100); }
}  // namespace

std::string& DailyDateSetting() {
    static std::string date;
    return date;
}

bool& DailyReplaySetting() {
    static bool replay = false;
    return replay;
}

// The XOR starts this sequence at another state than MakeDailyKicks uses for the same date; the
// shift keeps the upper 32 bits, so the seed fits in 32.
uint64_t DailySeedFor(const std::string& date) { return DateRandom{HashDate(date) ^ 0x5EEDu}.Next() >> 32; }

bool ParseDailyRules(const std::string& text, const std::string& fileName, DailyRules& out, std::string& error) {
    Json root;
    JsonInput reader;
    auto at = [&](int line) { return fileName + (line > 0 ? " line " + std::to_string(line) : ""); };
    if (!reader.Parse(text, root)) {
        error = OneLine(at(reader.errorLine) + ": " + reader.error);
        return false;
    }
    // When the key itself has no line, as when it is missing, the search climbs to its parents:
    // days.monday.wall, then days.monday, then days. The message still names the full path.
    auto fail = [&](const std::string& path, const std::string& why) {
        int line = reader.LineOf(path);
        for (std::string p = path; line == 0 && p.find('.') != std::string::npos;) {
            p = p.substr(0, p.rfind('.'));
            line = reader.LineOf(p);
        }
        error = OneLine(at(line) + ": " + path + ": " + why);
        return false;
    };
    if (!root.is_object()) return fail("(top)", "expected an object with \"days\" and \"scoring\"");
    DailyRules rules;
    if (!root.contains("scoring") || !root["scoring"].is_object()) return fail("scoring", "expected an object");
    const Json& s = root["scoring"];
    if (!s.contains("goal") || !IsIntegerIn(s["goal"], 1, 10000))
        return fail("scoring.goal", "must be an integer from 1 to 10000");
    rules.scoring.goal = s["goal"].get<int>();
    if (!s.contains("top_corner") || !IsIntegerIn(s["top_corner"], 1, 10000))
        return fail("scoring.top_corner", "must be an integer from 1 to 10000");
    rules.scoring.topCorner = s["top_corner"].get<int>();
    if (!s.contains("streak") || !s["streak"].is_array() || s["streak"].empty() || s["streak"].size() > 10)
        return fail("scoring.streak", "must be a list of 1 to 10 multipliers");
    rules.scoring.streak.clear();
    for (const Json& m : s["streak"]) {
        if (!IsNumberIn(m, 1, 10)) return fail("scoring.streak", "each multiplier must be a number from 1 to 10");
        // In halves, so that every score is a whole number.
        if (std::fmod(m.get<double>() * 2, 1.0) != 0) return fail("scoring.streak", "multipliers go in steps of 0.5");
        rules.scoring.streak.push_back(m.get<double>());
    }
    if (!root.contains("days") || !root["days"].is_object()) return fail("days", "expected an object of weekdays");
    const Json& days = root["days"];
    for (int d = 0; d < 7; ++d) {
        const std::string base = std::string("days.") + kDayNames[d];
        if (!days.contains(kDayNames[d]) || !days[kDayNames[d]].is_object())
            return fail(base, "missing (every weekday, monday to sunday, has its rules)");
        const Json& day = days[kDayNames[d]];
        DailyDayRules& r = rules.days[static_cast<size_t>(d)];
        // Succeeds only for a two-element list with both values in range and in order: [18, 22]
        // passes, [22, 18] does not. With `integer` set, fractions are refused, so the casts to
        // int below lose nothing.
        auto pair = [&](const char* key, double lo, double hi, bool integer, double& a, double& b) {
            const Json* v = day.contains(key) ? &day[key] : nullptr;
            if (!v || !v->is_array() || v->size() != 2) return false;
            for (const Json& x : *v)
                if (integer ? !IsIntegerIn(x, static_cast<long long>(lo), static_cast<long long>(hi))
                            : !IsNumberIn(x, lo, hi))
                    return false;
            a = (*v)[0].get<double>();
            b = (*v)[1].get<double>();
            return a <= b;
        };
        double a, b;
        if (!pair("distance", 17, 35, false, a, b))
            return fail(base + ".distance", "must be [min, max] metres from 17 to 35, min first");
        r.distanceMin = static_cast<float>(a), r.distanceMax = static_cast<float>(b);
        if (!pair("angle", -45, 45, false, a, b))
            return fail(base + ".angle", "must be [min, max] degrees from -45 to 45, min first");
        r.angleMin = static_cast<float>(a), r.angleMax = static_cast<float>(b);
        if (!pair("hurdles", 0, 4, true, a, b))
            return fail(base + ".hurdles", "must be [min, max] whole hurdles from 0 to 4, min first");
        r.hurdlesMin = static_cast<int>(a), r.hurdlesMax = static_cast<int>(b);
        if (!pair("keeper", 0, 12, true, a, b))
            return fail(base + ".keeper", "must be [min, max] keeper levels from 0 to 12, min first");
        r.keeperMin = static_cast<int>(a), r.keeperMax = static_cast<int>(b);
        if (!day.contains("wall") || !IsNumberIn(day["wall"], 0, 1))
            return fail(base + ".wall", "must be the chance of a wall, a number from 0 to 1");
        r.wallChance = day["wall"].get<float>();
    }
    // Written only once everything has passed, so a failed parse leaves the caller's rules as they
    // were; the daily scene relies on this to play its defaults.
    out = rules;
    return true;
}

bool LoadDailyRules(const std::string& path, DailyRules& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = OneLine(path + ": cannot be read");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseDailyRules(ss.str(), path, out, error);
}

std::vector<DailyKick> MakeDailyKicks(const DailyRules& rules, const std::string& date) {
    int y = 2000, m = 1, d = 1;
    ParseDailyDate(date, y, m, d);
    const DailyDayRules& r = rules.days[static_cast<size_t>(DailyWeekday(y, m, d))];
    DateRandom rnd{HashDate(date)};
    std::vector<DailyKick> kicks;
    for (int k = 0; k < DailyRun::kKicks; ++k) {
        DailyKick kick;
        // Each draw advances the one shared sequence, so adding, removing or reordering draws
        // changes the kicks of every date. Each has its own statement because C++ does not fix the
        // order in which call arguments are evaluated.
        const double dist = rnd.Range(r.distanceMin, r.distanceMax);
        const double angle = rnd.Range(r.angleMin, r.angleMax) * 3.14159265358979323846 / 180;
        // The goal's centre is the origin and the pitch runs towards negative y: 20 m at 0 degrees
        // gives (0, -20), at 30 degrees (10, -17.32).
        kick.spot = Vector2(Centimetres(dist * std::sin(angle)), Centimetres(-dist * std::cos(angle)));
        // Unit never reaches 1, so a chance of 1 always gives a wall and 0 never does.
        kick.wall = rnd.Unit() < r.wallChance;
        kick.keeper = rnd.RangeInt(r.keeperMin, r.keeperMax);
        const int hurdles = rnd.RangeInt(r.hurdlesMin, r.hurdlesMax);
        for (int h = 0; h < hurdles; ++h) {
            HurdleData hd;
            hd.type = rnd.Unit() < 0.5 ? HurdleData::Type::Cone : HurdleData::Type::Mannequin;
            // Between the goal and the ball; with a wall, nearer the goal than the wall stands.
            const double along = kick.wall ? rnd.Range(0.28, 0.4) : rnd.Range(0.35, 0.6);
            const double side = rnd.Range(-2.5, 2.5);
            // Not zero for parsed rules, whose distances start at 17 m, so the divisions below
            // hold.
            const double len = std::sqrt(double(kick.spot.x) * kick.spot.x + double(kick.spot.y) * kick.spot.y);
            const double px = -kick.spot.y / len, pz = kick.spot.x / len;  // across the ball's line
            // `along` is a share of the way from goal to ball and `side` is metres across it: for
            // a spot at (0, -20), 0.5 and 1 give (1, -10).
            hd.pos =
                Vector2(Centimetres(kick.spot.x * along + px * side), Centimetres(kick.spot.y * along + pz * side));
            kick.hurdles.push_back(hd);
        }
        kicks.push_back(std::move(kick));
    }
    return kicks;
}

}  // namespace tb
