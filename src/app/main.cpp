// topbins: the game. With --headless it plays without a window, driven by a script, writing a trace.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <regex>

#include "app/runner/Autoplay.h"
#include "app/runner/Headless.h"
#include "app/runner/Verify.h"
#include "app/runner/VerifyDuel.h"
#include "app/window/Window.h"
#include "match/setpiece/DuelOnline.h"
#include "monetization/NotificationCall.h"
#include "platform/audio/Audio.h"

// Turns the command line into option structs and hands them to one runner, whose return value
// becomes the exit code. CLI11 writes the values straight into the locals bound here, so they hold
// their defaults until the parse. After it the modes are tried in a fixed order: the three
// subcommands, autoplay, then the window or headless game. The first match returns, so what is
// checked further down does not touch it: a malformed --size goes unnoticed with --autoplay. The
// game options are gathered once and serve both the window and headless play.
int main(int argc, char** argv) {
    CLI::App app{"TopBins: a football free-kick game"};
    app.set_version_flag("--version", "topbins " TOPBINS_VERSION);
    // `topbins notifications [--data-dir DIR]`: lists the scheduled reminder notifications.
    std::string notificationsDir;
    CLI::App* notifications = app.add_subcommand("notifications", "List the scheduled reminder notifications and exit");
    notifications->add_option("--data-dir", notificationsDir, "Folder of the store (default: the game's data folder)");
    // `topbins verify FILE`: plays a daily run's record again and prints the score it saw.
    std::string verifyFile;
    CLI::App* verify =
        app.add_subcommand("verify", "Play a daily run's record again; print its score or why it is refused");
    // Required only once the subcommand is named; a plain game start needs no file.
    verify->add_option("file", verifyFile, "The run record (JSON)")->required();
    // `topbins verify-duel FILE`: plays one half-turn of an online duel and prints whether it is a goal.
    std::string duelFile;
    CLI::App* verifyDuel =
        app.add_subcommand("verify-duel", "Play an online duel's half-turn; print goal or no goal, or why it is refused");
    verifyDuel->add_option("file", duelFile, "The half-turn (JSON)")->required();
    tb::HeadlessOptions o;
    bool headless = false;
    std::string size;
    std::vector<std::string> prefs;
    // Kept apart from the option structs because it feeds either the game's seed or the bot's,
    // depending on the mode.
    uint64_t seed = 1;
    app.add_flag("--headless", headless, "Run without a window, at a fixed frame step, driven by --script");
    app.add_option("--scene", o.game.scene, "Scene to start in");
    app.add_option("--data-dir", o.game.dataDir, "Folder of the store and settings.json");
    app.add_option("--settings", o.game.settingsFile, "Settings file (JSON)");
    // Taken as plain text here; the KEY=INT form is checked only after the parse, just before the
    // game starts.
    app.add_option("--pref", prefs, "Store an integer before start: KEY=INT (repeatable)");
    app.add_option("--seed", seed, "Random seed");
    app.add_option("--script", o.scriptFile, "Script of input actions (JSON Lines)");
    app.add_option("--trace", o.traceTarget, "Trace output file, or - for standard output");
    app.add_option("--dt", o.dt, "Frame step in seconds (headless)")->check(CLI::Range(0.0001, 0.2));
    app.add_option("--until", o.until, "Simulate at least this many seconds of real time")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--size", size, "Screen size WxH in pixels");
    // A CLI11 check returns an empty string to accept the value; any other text is the error
    // shown, and the parse fails.
    app.add_option("--date", o.game.dailyDate, "The daily challenge's date, YYYY-MM-DD (default: today's UTC date)")
        ->check(
            [](const std::string& d) { return tb::IsDailyDate(d) ? std::string() : "not a date YYYY-MM-DD: " + d; });
    app.add_option("--run-record", o.runRecord, "With --headless --scene Daily: write the ended run's record here");
    app.add_option("--online-role", o.onlineRole,
                   "With --headless --scene DuelScene: play an online duel's five shots, turn by turn, as a or b")
        ->check(CLI::IsMember({"a", "b"}));
    app.add_option("--duel-record", o.duelRecord, "With --online-role: write the duel's \"shots\" step here");
    app.add_option("--duel-keep", o.duelKeep,
                   "With --online-role: keep one recorded shot, a file {\"turn\": 0..4, \"shot\": {...}}, and write "
                   "the \"keep\" step to --duel-record");
    std::string joinDuel;
    app.add_option("--join-duel", joinDuel,
                   "Join a friend's online duel by its code (the long one of the link, or the 6-character short "
                   "one): the game opens on the duel, keeps the friend's five shots, then shoots five");
    bool autoplay = false;
    tb::AutoplayOptions bot;
    app.add_flag("--autoplay", autoplay, "With --headless: the bot plays every keeper level and prints a table");
    app.add_option("--shots", bot.shotsPerLevel, "With --autoplay: shots per keeper level")
        ->check(CLI::Range(1, 100000));
    bool botLevels = false, botDuel = false;
    app.add_flag("--levels", botLevels,
                 "With --autoplay: play each game level --runs times and print completion per level");
    app.add_option("--runs", bot.runsPerLevel, "With --autoplay --levels: plays per game level")
        ->check(CLI::Range(1, 100000));
    app.add_flag("--duel", botDuel,
                 "With --autoplay: the duel's computer shooter against a bot keeper, per computer level");
    app.add_option("--duel-shots", bot.duelShots, "With --autoplay --duel: computer shots per level")
        ->check(CLI::Range(1, 100000));
    std::string profile = "default";
    app.add_option("--profile", profile,
                   "With --autoplay: how the bot shoots: default, or casual (sees the wall, goes for the open side, "
                   "bends some shots in from outside the post)")
        ->check(CLI::IsMember({"default", "casual"}));
    tb::WindowOptions window;
    app.add_flag("--fullscreen", window.fullscreen, "Fill the screen (window mode)");
    app.add_option("--screenshot", window.screenshot,
                   "Write a PNG of frame --frames (default 1) and exit (window mode)");
    app.add_option("--frames", window.frames, "Close after this many frames (window mode)")->check(CLI::PositiveNumber);
    try {
        // --help and --version also leave the parse as a ParseError; app.exit prints their text
        // and gives 0 for them, and a nonzero code for real mistakes.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) { return app.exit(e); }
    if (notifications->parsed()) {
        // The folder given after the subcommand wins, then the one given before it, then the
        // default.
        if (notificationsDir.empty()) notificationsDir = o.game.dataDir.empty() ? tb::DefaultDataDir() : o.game.dataDir;
        return tb::ListNotifications(notificationsDir);
    }
    if (verify->parsed()) {
        // Clip lengths must be registered before the run starts, as for headless play below.
        tb::Audio::RegisterClipLengthsFrom(tb::DefaultSoundDir());
        return tb::RunVerify(verifyFile);
    }
    if (verifyDuel->parsed()) {
        tb::Audio::RegisterClipLengthsFrom(tb::DefaultSoundDir());
        return tb::RunVerifyDuel(duelFile);
    }
    // Set only after the subcommands have returned: they are handed just their file or folder, so
    // --seed does not reach them.
    o.game.seed = seed;
    if (autoplay) {
        bot.seed = seed;
        bot.traceTarget = o.traceTarget;
        // The result can be ignored: the IsMember check on --profile lets through only the two
        // names this function knows.
        tb::ParseAutoplayProfile(profile, bot.profile);
        // With both flags given, --levels wins over --duel; with neither, the keeper table is
        // played.
        return tb::RunAutoplayCommand(bot, botLevels ? tb::AutoplayMode::Levels
                                           : botDuel ? tb::AutoplayMode::Duel
                                                     : tb::AutoplayMode::Keeper);
    }
    if (!size.empty()) {
        std::smatch m;
        // The whole text must match, so "1080x1920" gives 1080 and 1920 while "1080x" is refused.
        // Five digits at most keep std::stoi within an int, and it runs only after a match.
        // "0x720" fits the pattern, which is why each side is also compared with 1.
        if (!std::regex_match(size, m, std::regex(R"((\d{1,5})x(\d{1,5}))")) || std::stoi(m[1]) < 1 ||
            std::stoi(m[2]) < 1) {
            std::fprintf(stderr, "topbins: --size must be WxH in pixels, got \"%s\"\n", size.c_str());
            return 2;
        }
        o.game.width = std::stoi(m[1]);
        o.game.height = std::stoi(m[2]);
    }
    for (auto& p : prefs) {
        std::smatch m;
        // "Coins=-5" splits into "Coins" and -5; "Coins=+5" and "Coins=" are refused. Nine digits
        // at most, so 999999999 is the largest value and std::stoi cannot overflow. One bad entry
        // ends the program before any game starts.
        if (!std::regex_match(p, m, std::regex(R"(([A-Za-z0-9_.]+)=(-?\d{1,9}))"))) {
            std::fprintf(stderr, "topbins: --pref must be KEY=INT, got \"%s\"\n", p.c_str());
            return 2;
        }
        // Entries keep the command line's order, and a repeated key is added again rather than
        // merged.
        o.game.prefs.emplace_back(m[1], std::stoi(m[2]));
    }
    // Neither runner is passed the code, so it has to be handed over before either of them starts.
    if (!joinDuel.empty()) tb::DuelOnline::JoinOnStart(joinDuel);
    if (!headless) {
        // A copy, so the seed, size and prefs must be in place by now; a game option set below
        // this line would not reach the window. Headless settings such as --dt and --run-record
        // are not carried over.
        window.game = o.game;
        window.scriptFile = o.scriptFile;
        window.traceTarget = o.traceTarget;
        window.until = o.until;
        // A screenshot is of a known moment: frame N is always N/60 s into the game.
        window.fixedStep = !window.screenshot.empty();
        return tb::RunWindow(window);
    }
    // Headless play is silent, but the clips still last as long as they would be heard.
    tb::Audio::RegisterClipLengthsFrom(tb::DefaultSoundDir());
    return tb::RunHeadless(o);
}
