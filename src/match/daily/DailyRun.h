#pragma once
// One run of the daily challenge: ten kicks made from the date, each from its spot with its hurdles, its
// wall or none and its keeper level; the score (a goal, more for a top corner, times the streak's
// multiplier), the HUD, the start and result panels, and the run's record. The challenge runs on a fixed
// step of 1/60 s whatever the display does (the host steps it, see `clock`), so the record needs only the
// number of steps and the step of every pointer event.
#include <functional>
#include <string>
#include <vector>

#include "match/daily/DailyRecord.h"
#include "match/goal/Area.h"
#include "platform/render/Ui.h"

namespace tb {

struct DailyScoring {
    int goal = 100;
    int topCorner = 150;
    // Multiplier of the n-th goal in a row (the last one holds for longer streaks).
    std::vector<double> streak{1, 1.5, 2, 2.5, 3};
    // Points of a goal scored as the n-th (from 1) in a row.
    long long Points(bool topCorner, int inRow) const;
    double Multiplier(int inRow) const;
};

struct DailyTurn {
    Vector2 spot{0.f};  // x, z
    bool wall = false;
    int keeper = 1;
    GameObject* hurdles = nullptr;  // the set of this kick, shown only during it
};

class DailyRun : public Component {
public:
    static inline DailyRun* share = nullptr;
    static constexpr int kKicks = 10;
    static constexpr float kStep = 1.f / 60.f;
    // Fixed steps since the run's scene was built: the host counts them before each step, so everything in
    // step n sees n. `stepping` is set while a run's scene is loaded; `generation` changes with each run.
    static inline long clock = 0;
    static inline bool stepping = false;
    static inline long generation = 0;
    // Called once when a run ends, with its record (the game keeps and sends it).
    static inline std::function<void(const DailyRecord&)> onRecorded;

    // Called by the scene builder before anything of the run plays: resets the clock and starts recording
    // the pointer from the next step on.
    static void BeginRun(const std::string& date, uint64_t seed, int width, int height);
    // The record as far as it goes (complete once `finished`).
    static const DailyRecord& record();
    // The record of the last run that ended in this process (frames 0: none yet).
    static const DailyRecord& lastCompleted();

    std::vector<DailyTurn> turns;
    DailyScoring scoring;
    float nextKickAfter = 2.f;  // seconds of game time from a judgement to the next kick
    UiAnimation* goalShow = nullptr;
    Text* scoreText = nullptr;
    Text* kickText = nullptr;
    Text* streakText = nullptr;
    Text* resultScoreText = nullptr;
    Text* resultBestText = nullptr;
    GameObject* startPanel = nullptr;
    GameObject* resultPanel = nullptr;
    // The player's best of the date before this run (shown on the result panel, kept by the game).
    long long previousBest = 0;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void StartPressed();

    long long score() const { return score_; }
    int kicksJudged() const { return judged_; }
    int streak() const { return inRow_; }
    bool started() const { return started_; }
    bool finished() const { return finished_; }
    // From START until the result panel: the kicks are being played. As in the level game's play, the menu
    // music is silent and pop-ups wait; the cross-promotion icon stays off the HUD.
    bool inPlay() const { return started_ && !resultShown_; }

private:
    void OnShotFinished(bool goal, Area area);
    void PlaceTurn(int k);
    void Finish();
    void ShowHud();
    void ShowResult();
    // The shell's side of play: music off and pop-ups held while `playing`, back when it ends.
    void SetPlaying(bool playing);
    long long score_ = 0;
    int judged_ = 0;
    int inRow_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool resultShown_ = false;
    bool shellHeld_ = false;
    bool waiting_ = false;  // a shot was judged and the next kick is not placed yet
};

}  // namespace tb
