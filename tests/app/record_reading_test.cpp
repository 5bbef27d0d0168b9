// The readers of the two recorded inputs that leave the device, the daily run's record and the duel's
// half-turn: each check of what they share refuses with its own whole line, the words naming what is read
// ("record", "half-turn", "event 1", "shot event 1", "the run's", "the half-turn's"); the files the two
// verifiers read are refused unread past their own size limit, through the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "match/daily/DailyRecord.h"
#include "match/setpiece/DuelHalf.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tb {
namespace {

// The cases lean on these numbers: 600 frames and a 540x960 screen are the bounds quoted in the
// refusals, and the events at frames 10, 11 and 12 leave room to move one out of order.
json ADailyRecord() {
    return json{{"kind", kDailyRecordKind},
                {"version", kDailyRecordVersion},
                {"sim", kDailySimVersion},
                {"date", "2027-01-04"},
                {"seed", 7},
                {"size", {540, 960}},
                {"steps", {{"dt", 1.0 / 60.0}, {"frames", 600}}},
                {"events", json::array({{10, "down", 270, 200}, {11, "move", 280, 400}, {12, "up", 280, 400}})},
                {"score", 0}};
}

// The three events and the screen size match those of the daily record, so one change can be
// applied to both. Here they sit under "shot", and no frame count is given: the refusals quote 900
// frames for a half-turn.
json ADuelHalf() {
    return json{{"kind", kDuelHalfKind},
                {"version", kDuelHalfVersion},
                {"sim", kDailySimVersion},
                {"seed", 7},
                {"turn", 2},
                {"shot",
                 {{"events", json::array({{10, "down", 270, 200}, {11, "move", 280, 400}, {12, "up", 280, 400}})},
                  {"size", {540, 960}}}},
                {"keep", {{"keys", json::array({{20, "left"}})}}}};
}

struct Case {
    const char* what;
    // The second argument refers into the first, so editing an event edits the record itself.
    std::function<void(json& record, json& events)> change;  // `events`: the record's list of pointer events
    const char* daily;                                       // the daily reader's refusal
    const char* duel;                                        // the half-turn reader's
};

// Success becomes the word "accepted", so a case states its outcome as one string and a record
// taken by mistake shows up in the same comparison as a wrong refusal.
std::string DailyReason(const std::string& text) {
    DailyRecord r;
    std::string reason;
    return DailyRecord::Parse(text, r, reason) ? "accepted" : reason;
}
std::string DuelReason(const std::string& text) {
    DuelHalf h;
    std::string reason;
    return DuelHalf::Parse(text, h, reason) ? "accepted" : reason;
}

TEST(RecordReading, EachSharedCheckRefusesWithItsOwnLineInBothReaders) {
    // The first case changes nothing and must be accepted, otherwise the refusals below could come
    // from the samples themselves. Frame 901 is past both limits, 600 and 900, so one change
    // serves both readers; 9 is in range but comes after 11. A wrong kind is quoted as JSON with
    // its own quotes escaped, so a text shows inner quotes where the version number 2 shows none.
    const Case cases[] = {
        {"as made", [](json&, json&) {}, "accepted", "accepted"},
        {"no simulation", [](json& r, json&) { r.erase("sim"); }, "malformed record: no \"sim\"",
         "malformed half-turn: no \"sim\""},
        {"another kind", [](json& r, json&) { r["kind"] = "topbins-other"; },
         "unknown record kind \"\\\"topbins-other\\\"\"", "unknown half-turn kind \"\\\"topbins-other\\\"\""},
        {"another version", [](json& r, json&) { r["version"] = 2; }, "unknown record version \"2\"",
         "unknown half-turn version \"2\""},
        {"a simulation that is no text", [](json& r, json&) { r["sim"] = 1; },
         "malformed record: \"sim\" is not a string", "malformed half-turn: \"sim\" is not a string"},
        {"another simulation", [](json& r, json&) { r["sim"] = "topbins-sim-0"; },
         "simulation \"topbins-sim-0\", this build plays topbins-sim-1",
         "simulation \"topbins-sim-0\", this build plays topbins-sim-1"},
        {"an event of three parts",
         [](json&, json& e) {
             // The y is left out; the messages count events from 1, so e[1] is event 2.
             e[1] = {11, "move", 280};
         },
         "malformed record: event 2 must be [frame, \"down\"|\"move\"|\"up\", x, y]",
         "malformed shot event 2: must be [frame, \"down\"|\"move\"|\"up\", x, y]"},
        {"an event before the one before it", [](json&, json& e) { e[2][0] = 9; },
         "event 3: frame 9 out of order or outside the run's 600 frames",
         "shot event 3: frame 9 out of order or outside the half-turn's 900 frames"},
        {"an event past the last frame", [](json&, json& e) { e[2][0] = 901; },
         "event 3: frame 901 out of order or outside the run's 600 frames",
         "shot event 3: frame 901 out of order or outside the half-turn's 900 frames"},
        {"an event at frame 0", [](json&, json& e) { e[0][0] = 0; },
         "event 1: frame 0 out of order or outside the run's 600 frames",
         "shot event 1: frame 0 out of order or outside the half-turn's 900 frames"},
        {"a tap", [](json&, json& e) { e[1][1] = "tap"; }, "event 2: unknown pointer event \"tap\"",
         "shot event 2: unknown pointer event \"tap\""},
        {"a point off the screen", [](json&, json& e) { e[0][3] = 961; }, "event 1: point outside the 540x960 screen",
         "shot event 1: point outside the 540x960 screen"},
        {"a point left of the screen", [](json&, json& e) { e[2][2] = -0.5; },
         "event 3: point outside the 540x960 screen", "shot event 3: point outside the 540x960 screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both samples are made afresh for each case, so no change carries over into the next.
        json daily = ADailyRecord(), duel = ADuelHalf();
        c.change(daily, daily["events"]);
        c.change(duel, duel["shot"]["events"]);
        EXPECT_EQ(DailyReason(daily.dump()), c.daily);
        EXPECT_EQ(DuelReason(duel.dump()), c.duel);
    }
    // What is not a record at all, and what is too long to be read.
    EXPECT_EQ(DailyReason("[1, 2]"), "malformed record: not a JSON object");
    EXPECT_EQ(DuelReason("[1, 2]"), "malformed half-turn: not a JSON object");
    // The text is cut off after a key. Both readers must report the same parser error apart from
    // the noun: "malformed " is 10 characters and "half-turn" is 9, so the replacement swaps just
    // that word for "record".
    EXPECT_EQ(DailyReason("{\"kind\": "), DuelReason("{\"kind\": ").replace(10, 9, "record"));
    // rfind with position 0 tests the start only, leaving the parser's own wording after it open.
    EXPECT_EQ(DailyReason("{\"kind\": ").rfind("malformed record: not valid JSON", 0), 0u)
        << DailyReason("{\"kind\": ");
    // The sizes are written out here and on the next line, so a change to either limit constant
    // makes the test fail until the message is looked at again.
    EXPECT_EQ(DailyReason(std::string(kDailyRecordMaxBytes + 1, ' ')), "record of 262145 bytes, more than 262144");
    EXPECT_EQ(DuelReason(std::string(kDuelHalfMaxBytes + 1, ' ')), "half-turn of 131073 bytes, more than 131072");
}

// A status of -1 means that the program did not exit by itself, for example because a signal ended
// it.
struct Said {
    int status = -1;
    std::string out;
};

// Runs the real program through the shell and returns its exit status and standard output;
// standard error is dropped. The output goes to one file in the directory, which each run
// overwrites, so it is read back before returning.
Said Verify(const std::string& command, const fs::path& file, const fs::path& dir) {
    const fs::path out = dir / "out";
    const std::string cmd =
        std::string(TOPBINS_BINARY) + " " + command + " " + file.string() + " >" + out.string() + " 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // system() returns a wait status and not the exit code, so it has to be unpacked before it can
    // be compared with 1.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ss.str()};
}

TEST(RecordReading, EachVerifierRefusesAFileOverItsLimitOrUnreadable) {
    const fs::path dir = fs::temp_directory_path() / ("topbins-reading-" + std::to_string(::getpid()));
    // A directory left by an earlier process with the same id would otherwise bring in old files,
    // and "missing.json" has to be missing.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Ties each command to the size limit and the noun its refusals must use, so both verifiers go
    // through the same three checks: too big, just at the limit, and missing.
    struct FileCase {
        const char* command;
        size_t limit;
        const char* noun;
    };
    for (const FileCase& c : {FileCase{"verify", kDailyRecordMaxBytes, "record"},
                              FileCase{"verify-duel", kDuelHalfMaxBytes, "half-turn"}}) {
        SCOPED_TRACE(c.command);
        // One byte over the limit: refused by its size; at the limit it is read (and refused as no JSON).
        std::ofstream(dir / "big.json", std::ios::binary) << std::string(c.limit + 1, ' ');
        Said big = Verify(c.command, dir / "big.json", dir);
        EXPECT_EQ(big.status, 1);
        EXPECT_EQ(big.out, "refused: " + std::string(c.noun) + " of " + std::to_string(c.limit + 1) +
                               " bytes, more than " + std::to_string(c.limit) + "\n");
        // Spaces alone hold no JSON value, so the parser's refusal is the proof that a file of
        // exactly the limit got past the size check.
        std::ofstream(dir / "full.json", std::ios::binary) << std::string(c.limit, ' ');
        Said full = Verify(c.command, dir / "full.json", dir);
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.out.rfind("refused: malformed " + std::string(c.noun) + ": not valid JSON", 0), 0u) << full.out;
        Said missing = Verify(c.command, dir / "missing.json", dir);
        EXPECT_EQ(missing.status, 1);
        // A file that cannot be opened is named by its path and not by the noun, and it still ends
        // with status 1 and a "refused:" line on standard output.
        EXPECT_EQ(missing.out, "refused: " + (dir / "missing.json").string() + " cannot be read\n");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tb
