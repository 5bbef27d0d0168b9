#include "app/runner/GameHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/core/Settings.h"
#include "match/daily/DailyRun.h"
#include "match/setpiece/DuelHalf.h"
#include "match/goal/GoalDetermine.h"
#include "match/setpiece/DuelOnline.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/audio/Audio.h"
#include "platform/input/Input.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"
#include "scenes/DailyData.h"
#include "scenes/LevelData.h"
#include "scenes/Scenes.h"

namespace tb {

namespace {
// Four decimals keep the trace lines short: 1.234567 becomes 1.2346.
double Round4(double v) { return std::round(v * 1e4) / 1e4; }
Json Vec(const Vector3& v) { return Json::array({Round4(v.x), Round4(v.y), Round4(v.z)}); }
}  // namespace

// A variable that is set but empty counts as unset, so an empty XDG_DATA_HOME falls through to
// HOME. With neither, the folder is relative to the working directory.
std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/topbins";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/topbins";
    return "topbins-data";
}

// ---- trace writer ----

TraceWriter::~TraceWriter() {
    // Standard output belongs to the process and is only flushed; a file opened here is closed.
    if (out_ && ownsFile_) std::fclose(out_);
    else if (out_) std::fflush(out_);
}

bool TraceWriter::Open(const std::string& target, std::string& error) {
    if (target == "-") {
        out_ = stdout;
        return true;
    }
    out_ = std::fopen(target.c_str(), "wb");
    if (!out_) {
        error = "trace file " + target + " cannot be written";
        return false;
    }
    ownsFile_ = true;
    return true;
}

void TraceWriter::Write(const std::string& event, const Json& fields) {
    // The ordered object keeps insertion order, so a line starts with frame, t and event. A field
    // that reuses one of these names replaces the value in place.
    nlohmann::ordered_json line;
    line["frame"] = Time::frameCount;
    line["t"] = std::round(Time::unscaledTime * 1e6) / 1e6;
    line["event"] = event;
    for (auto& [k, v] : fields.items()) line[k] = v;
    // Stored texts and log lines may hold bytes that are not UTF-8: they are replaced (U+FFFD), never thrown on.
    std::string s = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (capture) capture->push_back(s);
    if (out_) {
        std::fputs(s.c_str(), out_);
        std::fputc('\n', out_);
    }
}

// ---- host ----

GameHost::GameHost() { RegisterScenes(engine); }

void GameHost::Frame(float realDt) {
    if (DuelOnline::Stepping()) {
        DuelStep(realDt);
        return;
    }
    duelTime_ = 0;
    if (!DailyRun::stepping) {
        DuelKeepRecording::BeforeStep();
        engine.Frame(realDt);
        PlayerPrefs::Store().Poll();
        return;
    }
    if (dailyGeneration_ != DailyRun::generation) {
        dailyGeneration_ = DailyRun::generation;
        dailyTime_ = 0;
    }
    // A held game (the window without focus) takes no steps: the run waits, and a replay has nothing to
    // step through.
    if (engine.gameHeld()) {
        dailyTime_ = 0;
        PlayerPrefs::Store().Poll();
        return;
    }
    dailyTime_ += realDt;
    while (DailyRun::stepping && dailyGeneration_ == DailyRun::generation && dailyTime_ + 1e-9 >= DailyRun::kStep) {
        dailyTime_ -= DailyRun::kStep;
        DailyStep();
    }
    PlayerPrefs::Store().Poll();
}

void GameHost::DuelStep(float realDt) {
    // An online half-turn plays on the verifier's step whatever the display does, so the service's replay of
    // it is what the player saw; a held game waits. After a stall it catches up by a few steps only.
    if (engine.gameHeld()) {
        duelTime_ = 0;
        PlayerPrefs::Store().Poll();
        return;
    }
    duelTime_ = std::min(duelTime_ + realDt, 4.0 * DailyRun::kStep);
    while (DuelOnline::Stepping() && duelTime_ + 1e-9 >= DailyRun::kStep) {
        duelTime_ -= DailyRun::kStep;
        DuelKeepRecording::BeforeStep();
        engine.Frame(DailyRun::kStep);
    }
    PlayerPrefs::Store().Poll();
}

void GameHost::DailyStep() {
    ++DailyRun::clock;
    engine.Frame(DailyRun::kStep);
}

GameHost::~GameHost() {
    UnsubscribeTraceEvents();
    if (logHook_) Debug::RemoveHook(logHook_);
    Trace::SetSink(nullptr);
    // The folder is let go of only once every save asked for is on disk: the next copy reads all of it.
    PlayerPrefs::Store().Flush();
}

void GameHost::AttachTrace(TraceWriter* writer) {
    writer_ = writer;
    if (!writer) {
        Trace::SetSink(nullptr);
        return;
    }
    Trace::SetSink([this](const std::string& ev, const Json& f) { writer_->Write(ev, f); });
    // Log lines take the same road as game events, through Trace::Emit, so after a detach they no
    // longer reach the writer.
    logHook_ = Debug::AddHook([](LogLevel level, const std::string& text) {
        Trace::Emit("log", {{"level", LogLevelName(level)}, {"text", text}});
    });
    SubscribeTraceEvents();
}

void GameHost::SubscribeTraceEvents() {
    Kick::EventShoot.Add(this, "trace", [] {
        if (!Kick::share || !Kick::share->_ball) return;
        auto* b = Kick::share->_ball;
        Trace::Emit("shoot",
                    {{"pos", Vec(b->position())}, {"vel", Vec(b->velocity())}, {"spin", Vec(b->angularVelocity())}});
    });
    Kick::EventDidPrepareNewTurn.Add(this, "trace", [] {
        if (!Kick::share) return;
        Trace::Emit("turn", {{"x", Round4(Kick::share->_ballPostitionX)},
                             {"z", Round4(Kick::share->_ballPostitionZ)},
                             {"speed", Round4(Kick::share->_zVelocity)}});
    });
    Kick::EventOnCollisionEnter.Add(this, "trace", [](const Collision& c) {
        Trace::Emit("contact", {{"tag", c.tag}});
    });
    GoalDetermine::EventFinishShoot.Add(this, "trace", [](bool goal, Area area) {
        Trace::Emit("finish", {{"goal", goal}, {"area", AreaName(area)}});
    });
}

// Mirrors SubscribeTraceEvents: an event added there needs its RemoveOwner here.
void GameHost::UnsubscribeTraceEvents() {
    Kick::EventShoot.RemoveOwner(this);
    Kick::EventDidPrepareNewTurn.RemoveOwner(this);
    Kick::EventOnCollisionEnter.RemoveOwner(this);
    GoalDetermine::EventFinishShoot.RemoveOwner(this);
}

bool GameHost::Start(const GameOptions& o, std::string& error) {
    Random::InitState(o.seed);
    Screen::width = o.width;
    Screen::height = o.height;
    Input::Reset();
    UiInput::Reset();
    engine.onGameHeld = [](bool held) { Audio::Backend().PauseAll(held); };
    engine.inputStep = [] {
        UiInput::BeginFrame();
        Input::BeginFrame();
    };

    DailyDateSetting() = o.dailyDate;
    DailyReplaySetting() = o.sealed;
    std::string dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    if (o.inMemoryStore || o.sealed) {
        PlayerPrefs::Store().OpenInMemory();
    } else {
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        if (ec) {
            error = "data folder " + dataDir + " cannot be created: " + ec.message();
            return false;
        }
        // The lock file is the folder's write test too: a folder we cannot write to fails here.
        if (!folderLock_.Acquire(dataDir, error, folderInUse_)) return false;
        std::string storeError;
        if (!PlayerPrefs::Store().Open(dataDir + "/prefs.db", storeError)) {
            // The file is left as it is (a failing disk, or another program holding it for too long): this run
            // plays on a store in memory rather than write over progress it could not read.
            Debug::LogWarning("Store: " + storeError + "; this game's progress will not be saved");
            PlayerPrefs::Store().OpenInMemory();
        }
    }
    std::string settings = o.settingsFile.empty() ? dataDir + "/settings.json" : o.settingsFile;
    if (!o.sealed && !Settings::Load(settings, !o.settingsFile.empty(), error)) return false;
    // The process identity is set once, here, before the first scene's components wake.
    Settings::ApplyIdentity();
    for (auto& [key, value] : o.prefs) PlayerPrefs::SetInt(key, value);

    GameLevels().clear();
    if (!LoadLevels(AssetsDir() + "/levels.json", GameLevels(), error)) return false;

    // A duel to join opens on the duel's screen, whatever the first scene would be.
    std::string scene = !DuelOnline::joinOnStart.empty() ? "DuelScene"
                        : o.scene.empty()                ? engine.sceneNames().front()
                                                         : o.scene;
    if (!engine.HasScene(scene)) {
        std::string known;
        for (auto& n : engine.sceneNames()) known += (known.empty() ? "" : ", ") + n;
        error = "unknown scene \"" + scene + "\" (known: " + known + ")";
        return false;
    }
    engine.SwitchSceneNow(scene);
    return true;
}

}  // namespace tb
