#pragma once
// What the match's panels share: the box behind a panel's content, the short summary of a finished level,
// and the view that takes over while a result or offer panel covers the match (HUD hidden, camera on the
// goal from the penalty area), plus the "OPEN GOAL" cue.
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class GameManager;
class ShotGuide;
class LevelStars;

namespace kit {
// Puts a box (centre y and height, reference pixels) behind the panel's content, above its shade.
void PanelBox(GameObject* panel, float boxY, float boxH);
// Elapsed game time as "m:ss".
std::string ClockText(double seconds);
// The banners every shot ends with, under `parent`: "GOAL!" (GoalShow) and "SAVED!" or "MISSED"
// (ShotOutcomeShow). Returns the goal banner's animation, which the scene's score keeper plays.
UiAnimation* ShotBanners(Engine& e, GameObject* parent);
// The pause panel's "SHOT GUIDE ON" / "SHOT GUIDE OFF" switch (ShotGuideButton), centred at height `y`.
void ShotGuideSwitch(Engine& e, GameObject* panel, float y, ShotGuide* guide);
// The completion panel's stars, centred at `y`, the rule's line under them, the chime and the confetti; the
// panel's box must be made already (they draw above it).
void StarsCount(Engine& e, GameObject* panel, LevelStars* stars, float y);
}  // namespace kit

class PanelView : public Component {
public:
    // A summary of three lines on a result panel.
    struct Summary {
        GameObject* panel = nullptr;
        Text* goals = nullptr;
        Text* coins = nullptr;
        Text* time = nullptr;
    };

    GameObject* hud = nullptr;          // the match's HUD (pause button included)
    std::vector<GameObject*> covering;  // panels that hide the HUD while they show
    std::vector<Summary> summaries;     // filled in when their panel shows
    GameManager* gm = nullptr;
    UiAnimation* openGoalCue = nullptr;     // played when a turn begins without the keeper's body
    Vector3 viewPosition{0, 3.4f, -17.5f};  // the camera while a panel covers the match
    Vector3 viewTarget{0, 1.1f, 0};

    // Builds the three summary lines on `panel`, the first centred at `y`, each `step` below the last.
    void AddSummary(Engine& e, GameObject* panel, float y, float step = 80);

    void Start() override;
    void OnDestroy() override;
    void LateUpdate() override;

    bool covered() const { return covered_; }
    double levelSeconds() const { return levelSeconds_; }

private:
    void Cover();
    void Uncover();
    void FillSummaries();
    bool KeeperBodyHidden() const;

    bool covered_ = false;
    bool hudWasActive_ = false;
    bool turnPending_ = true;  // the first turn begins when the count-down ends
    double levelSeconds_ = 0;
};

}  // namespace tb
