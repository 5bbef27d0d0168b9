#include "match/setpiece/SimpleMatchLogic.h"

#include <algorithm>
#include <string>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/CameraManager.h"
#include "match/setpiece/CameraSwitching.h"
#include "match/setpiece/DuelHalf.h"
#include "match/setpiece/RunAfter.h"
#include "match/setpiece/SlowMotion.h"
#include "match/setpiece/SoundManager.h"
#include "match/setpiece/Wall.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/input/Input.h"
#include "platform/render/Fade.h"
#include "platform/render/UiInput.h"
#include "shell/PopUpManager.h"

namespace tb {

void SimpleMatchLogic::SetCountGoalMe(int value) {
    _countGoalMe = value;
    if (textCountGoalMe) textCountGoalMe->SetText(std::to_string(value));
}

void SimpleMatchLogic::SetCountGoalAi(int value) {
    _countGoalAI = value;
    if (textCountGoalAI) textCountGoalAI->SetText(std::to_string(value));
}

void SimpleMatchLogic::Awake() {
    // The steps of a recorded half count from the scene's build: the first step is the one its set-up runs in.
    if (onlineHalfTurn >= 0 && DuelShotsRecording::active)
        DuelShotsRecording::BeginShot(onlineHalfTurn, Screen::width, Screen::height);
    if (onlineHalfTurn >= 0 && DuelKeepRecording::active) {
        // Objects awake at the start of their scene's first frame, before its input: that frame is step 1, as
        // the verifier counts, and the shot's events of step 1 are handed now (the host hands the later ones
        // before their steps).
        DuelKeepRecording::base = Time::frameCount - 1;
        DuelKeepRecording::strike = 0;
        DuelKeepRecording::keep.keys.clear();
        DuelKeepRecording::held = 0;
        DuelKeepRecording::playing = true;
        DuelKeepRecording::HandEvents(1);
    }
}

void SimpleMatchLogic::Start() {
    _curveLevel = _curveLevels.empty() ? 0.f : _curveLevels[0];
    _difficultyShootLevel = _difficultyShootLevels.empty() ? 0.f : _difficultyShootLevels[0];
    GoalDetermine::EventFinishShoot.Add(this, "EventShootFinish", [this](bool g, Area a) { EventShootFinish(g, a); });
    if (GoalKeeperLevel::share) GoalKeeperLevel::share->setLevel(0);
    OnChange_ShootAILevel(0);
    if (onlineHalfTurn >= 0 && DuelKeepRecording::active)
        Kick::EventShoot.Add(this, "keepStrike", [] {
            if (DuelKeepRecording::strike) return;
            DuelKeepRecording::strike = Time::frameCount - DuelKeepRecording::base;
        });
    if (onlineHalfTurn >= 0) StartOnlineHalf(onlineHalfTurn);
    else OnClick_RestartGame();
}

void SimpleMatchLogic::StartOnlineHalf(int turn) {
    _onlineHalf = true;
    _count = 2 * std::clamp(turn, 0, maxTurn - 1);
    if (textCountTurn) textCountTurn->SetText(std::to_string(_count / 2 + 1));
    Reset();
    // A person swipes, the keeper moves only by held keys, seen from the shooter's side.
    if (AI_Kicking::shareAI) AI_Kicking::shareAI->_personAgainstPerson = true;
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->SetIsAIControl(false);
    if (CameraSwitching::share) CameraSwitching::share->SetIsFront(true);
    // The person keeping a recorded shot holds "<" or ">" (or the arrow keys); a half shown again has no one.
    if (_keeperControls) _keeperControls->SetActive(DuelKeepRecording::active && !DuelKeepRecording::replay);
    if (_cpuLevelRow) _cpuLevelRow->SetActive(false);
    if (_twoPlayersButton) _twoPlayersButton->SetActive(false);
    if (_vsCpuButton) _vsCpuButton->SetActive(false);
    ShowKeeperBanner(false);
    // The half plays from its recorded pointer as the verifier plays it: nothing on the screen takes the
    // shot's pointer, the person keeping a recorded shot only holds buttons, and a pop-up that comes due waits.
    UiInput::SetRecordedHalf(true, DuelKeepRecording::active);
    if (PopUpManager* popUps = PopUpManager::instance) popUps->HoldPopUps(true);
}

void SimpleMatchLogic::EndRecordedHalf() {
    UiInput::SetRecordedHalf(false, false);
    if (PopUpManager* popUps = PopUpManager::instance) popUps->HoldPopUps(false);
}

void SimpleMatchLogic::Update() {
    if (_onlineHalf && DuelShotsRecording::active) ++DuelShotsRecording::frame;
    // A keeping half: the keeper stands up to the strike's step; from the next one on his held keys are
    // recorded as they change.
    bool keeperStands = _onlineHalf && DuelShotsRecording::active;
    if (_onlineHalf && DuelKeepRecording::active && !DuelKeepRecording::complete) {
        const long f = Time::frameCount - DuelKeepRecording::base;
        const long struck = DuelKeepRecording::strike;
        if (!struck || f <= struck) {
            keeperStands = true;
        } else if (!DuelKeepRecording::replay && f <= kDuelMaxFrames) {
            // The way the keeper walks: a held button or arrow key, as the keeper's own update reads them.
            const auto* fly = GoalKeeperHorizontalFly::share;
            const bool left = Input::GetKey(KeyCode::Left) || (fly && fly->_buttonLeft && fly->_buttonLeft->held);
            const bool right = Input::GetKey(KeyCode::Right) || (fly && fly->_buttonRight && fly->_buttonRight->held);
            const int dir = left ? -1 : right ? 1 : 0;
            auto& keys = DuelKeepRecording::keep.keys;
            if ((keys.empty() ? 0 : keys.back().dir) != dir && keys.size() < kDuelMaxKeys) keys.push_back({f, dir});
        }
    }
    // The keeper of an online half is never the computer's, not even after the keeper's own opening hands
    // him to it at the end of the first frame.
    if (_onlineHalf && GoalKeeperHorizontalFly::share && GoalKeeperHorizontalFly::share->IsAIControl())
        GoalKeeperHorizontalFly::share->SetIsAIControl(false);
    // While the game records a shooting half the keeper stands whatever keys are held (the verifier plays
    // those shots against a keeper who stands); this runs after the keeper's own update, which walks him by
    // the keys, and before his animation takes the walk.
    if (keeperStands && GoalKeeperHorizontalFly::share && GoalKeeperHorizontalFly::share->_animator)
        GoalKeeperHorizontalFly::share->_animator->SetInteger("move", 0);
    // A recorded half cannot be paused: the verifier plays its steps without a pause.
    if (_onlineHalf) return;
    // The back key pauses the duel and a second press resumes it; the pause panel leads to the menu.
    if (!Input::GetKeyDown(KeyCode::Escape)) return;
    if (_paused) ResumeButtonPressed();
    else if (!panelResult || !panelResult->activeSelf()) PausedButtonPressed();
}

void SimpleMatchLogic::OnDestroy() {
    if (onlineHalfTurn >= 0 && DuelKeepRecording::active) DuelKeepRecording::playing = false;
    if (_onlineHalf) EndRecordedHalf();
    GoalDetermine::EventFinishShoot.Remove(this, "EventShootFinish");
    Kick::EventShoot.Remove(this, "keepStrike");
    RunAfter::removeTasks(gameObject());
}

void SimpleMatchLogic::OnClick_RestartGame() {
    _count = 0;
    SetCountGoalMe(0);
    SetCountGoalAi(0);
    if (panelResult) panelResult->SetActive(false);
    if (_handOverPanel) _handOverPanel->SetActive(false);
    RunAfter::removeTasks(gameObject());
    ShowKeeperBanner(false);
    NextTurn();
}

// Maps 0 to 1 onto levels 0 to 3: 0.5 gives 1, 0.99 gives 2, and only a full 1 gives 3.
int SimpleMatchLogic::LevelFor(float val) { return static_cast<int>(3 * std::clamp(val, 0.f, 1.f)); }

void SimpleMatchLogic::OnChange_ShootAILevel(float val) {
    const int level = LevelFor(val);
    if (textLevelShootAI) textLevelShootAI->SetText(std::to_string(level));
    // A level beyond the end of a table keeps the value chosen before.
    if (level < static_cast<int>(_curveLevels.size())) _curveLevel = _curveLevels[static_cast<size_t>(level)];
    if (level < static_cast<int>(_difficultyShootLevels.size()))
        _difficultyShootLevel = _difficultyShootLevels[static_cast<size_t>(level)];
}

void SimpleMatchLogic::NextTurn() {
    const int turn = _count / 2;
    if (turn >= maxTurn) {
        Finalize();
        return;
    }
    if (textCountTurn) textCountTurn->SetText(std::to_string(turn + 1));
    Reset();
    if (_twoPlayers) {
        // A person in goal in both halves, seen from the shooter's side where both can follow the ball.
        const bool first = _count % 2 == 0;
        if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->SetIsAIControl(false);
        if (CameraSwitching::share) CameraSwitching::share->SetIsFront(true);
        if (_keeperControls) _keeperControls->SetActive(true);
        ShowKeeperBanner(false);
        if (_handOverShooter) _handOverShooter->SetText(first ? "PLAYER 1 SHOOTS" : "PLAYER 2 SHOOTS");
        if (_handOverKeeper) _handOverKeeper->SetText(first ? "PLAYER 2 IN GOAL" : "PLAYER 1 IN GOAL");
        if (_handOverPanel) _handOverPanel->SetActive(true);
        return;
    }
    const bool playerShoots = _count % 2 == 0;
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->SetIsAIControl(playerShoots);
    if (CameraSwitching::share) CameraSwitching::share->SetIsFront(playerShoots);
    if (_keeperControls) _keeperControls->SetActive(!playerShoots);
    ShowKeeperBanner(!playerShoots);
    if (!playerShoots)
        RunAfter::runAfter(
            gameObject(), [this] { DoShootAI(); }, _computerShotDelay);
}

void SimpleMatchLogic::SetTwoPlayers(bool twoPlayers) {
    _twoPlayers = twoPlayers;
    if (AI_Kicking::shareAI) AI_Kicking::shareAI->_personAgainstPerson = twoPlayers;
    if (_captionMe) _captionMe->SetText(twoPlayers ? "P1" : "YOU");
    if (_captionAI) _captionAI->SetText(twoPlayers ? "P2" : "CPU");
    if (_cpuLevelRow) _cpuLevelRow->SetActive(!twoPlayers);
    if (_twoPlayersButton) _twoPlayersButton->SetActive(!twoPlayers);
    if (_vsCpuButton) _vsCpuButton->SetActive(twoPlayers);
    if (_handOverPanel) _handOverPanel->SetActive(false);
    if (SoundManager::share) SoundManager::share->onClick_Button();
    OnClick_RestartGame();
}

void SimpleMatchLogic::HandOverReady() {
    if (_handOverPanel) _handOverPanel->SetActive(false);
    if (SoundManager::share) SoundManager::share->onClick_Button();
}

void SimpleMatchLogic::ShowKeeperBanner(bool show) {
    if (!_keeperBanner) return;
    _keeperBanner->SetActive(show);
    if (auto* anim = _keeperBanner->GetComponent<UiAnimation>(); anim && show) {
        anim->duration = _computerShotDelay;
        anim->Play();
    }
}

void SimpleMatchLogic::Reset() {
    const int turn = _count / 2;
    AI_Kicking* ai = AI_Kicking::shareAI;
    if (ai) {
        if (_count % 2 == 1) {
            ai->reset(ai->_ballPostitionX, ai->_ballPostitionZ);  // the computer shoots from the player's spot
        } else if (!_spots.empty()) {
            // Spots repeat in order: with three of them, turn 4 uses index 1. The vector's y holds
            // the pitch z.
            const Vector2 spot = _spots[static_cast<size_t>(turn) % _spots.size()];
            ai->reset(spot.x, spot.y);
        } else {
            ai->reset();
        }
    }
    if (Wall* wall = Wall::share) {
        // The second, fourth and later even-numbered turns have a wall, for both shots. It is
        // placed after the ball's reset because it takes its position from the ball.
        const bool withWall = turn % 2 == 1;
        wall->SetIsWall(withWall);
        if (withWall && ai && ai->_ball) wall->setWall(ai->_ball->position());
    }
    if (GoalKeeperHorizontalFly::share) GoalKeeperHorizontalFly::share->reset();
    if (GoalKeeper::share) GoalKeeper::share->reset();
    if (GoalDetermine::share) GoalDetermine::share->reset();
    // Also needs the ball in its new place, since the camera pose is computed from it.
    if (CameraManager::share) CameraManager::share->reset();
    if (SlowMotion::share) SlowMotion::share->reset();
}

void SimpleMatchLogic::DoShootAI() {
    ShowKeeperBanner(false);
    if (AI_Kicking::shareAI) AI_Kicking::shareAI->shoot(Direction::Both, _curveLevel, _difficultyShootLevel);
}

void SimpleMatchLogic::EventShootFinish(bool isGoal, Area area) {
    // A recorded shot against a keeper who stands says nothing of its outcome: the keeper's half decides it.
    if (isGoal && _goalShow && !(_onlineHalf && DuelShotsRecording::active)) _goalShow->Play();
    if (_onlineHalf) {
        if (_halfDecided) return;
        _halfDecided = true;
        EndRecordedHalf();
        _halfGoal = isGoal;
        _halfArea = area;
        Debug::Log("Duel: turn " + std::to_string(_count / 2 + 1) + (isGoal ? " goal" : " no goal") + " area " +
                   AreaName(area));
        if (DuelKeepRecording::active) {
            DuelKeepRecording::complete = true;
            if (!DuelKeepRecording::replay)
                Debug::Log("Duel: keep of turn " + std::to_string(_count / 2 + 1) + " recorded");
        }
        if (DuelShotsRecording::active) {
            // The next turn in a scene of its own once the outcome has been seen; after the fifth the
            // shots are complete.
            const int next = _count / 2 + 1;
            RunAfter::runAfter(
                gameObject(),
                [next] {
                    if (next < kDuelTurns) {
                        onlineHalfTurn = next;
                        Engine::Current().LoadScene("DuelScene");
                        return;
                    }
                    DuelShotsRecording::complete = true;
                    DuelShotsRecording::Stop();
                    Debug::Log("Duel: five shots recorded");
                },
                2.0f);
        }
        return;
    }
    if (isGoal) {
        if (_count % 2 == 0) SetCountGoalMe(_countGoalMe + 1);
        else SetCountGoalAi(_countGoalAI + 1);
    }
    _count += 1;
    RunAfter::runAfter(
        gameObject(), [this] { NextTurn(); }, 2.0f);
}

void SimpleMatchLogic::Finalize() {
    std::string result = "You Won";
    if (CountGoalMe() < CountGoalAi()) result = "You Lose";
    else if (CountGoalMe() == CountGoalAi()) result = "Duel";
    if (_twoPlayers && CountGoalMe() != CountGoalAi())
        result = CountGoalMe() > CountGoalAi() ? "PLAYER 1 WINS" : "PLAYER 2 WINS";
    // The result's size was chosen for the duel's own short words; a player's name takes a smaller one to
    // stay on one line.
    if (textResult) {
        if (_resultFontSize <= 0) _resultFontSize = textResult->fontSize;
        textResult->fontSize = result.size() > 8 ? _resultFontSize * 0.7f : _resultFontSize;
    }
    if (_handOverPanel) _handOverPanel->SetActive(false);
    if (textResult) textResult->SetText(result);
    if (textScore) textScore->SetText(std::to_string(CountGoalMe()) + " - " + std::to_string(CountGoalAi()));
    if (_keeperControls) _keeperControls->SetActive(false);
    ShowKeeperBanner(false);
    if (panelResult) panelResult->SetActive(true);
    if (textResult) textResult->SetEnabled(true);
}

void SimpleMatchLogic::ShowOnlineResult(const std::string& result, const std::string& score) {
    if (textResult) {
        if (_resultFontSize <= 0) _resultFontSize = textResult->fontSize;
        textResult->fontSize = result.size() > 8 ? _resultFontSize * 0.7f : _resultFontSize;
        textResult->SetText(result);
        textResult->SetEnabled(true);
    }
    // The score with both names: one line across the panel.
    if (textScore) {
        textScore->rect.w = 1040;
        textScore->fontSize = std::min(textScore->fontSize, 64.f);
        textScore->SetText(score);
    }
    if (_keeperControls) _keeperControls->SetActive(false);
    ShowKeeperBanner(false);
    if (panelResult) panelResult->SetActive(true);
}

void SimpleMatchLogic::PausedButtonPressed() {
    if (_paused || _leaving || _onlineHalf) return;
    _paused = true;
    SetTimeScale(0);
    if (panelPause) panelPause->SetActive(true);
    if (SoundManager::share) SoundManager::share->onClick_Button();
}

void SimpleMatchLogic::ResumeButtonPressed() {
    if (!_paused) return;
    _paused = false;
    // The clock comes back at the rate slow motion holds it to, if it runs (it sets it again every step).
    SetTimeScale(1);
    if (panelPause) panelPause->SetActive(false);
    if (SoundManager::share) SoundManager::share->onClick_Button();
}

void SimpleMatchLogic::MenuButtonPressed() {
    // Once set, this flag ignores repeated presses and also keeps the pause button from stopping
    // the clock during the fade.
    if (_leaving) return;
    _leaving = true;
    _paused = false;
    // Leaving from the pause panel would otherwise keep the time scale at 0.
    SetTimeScale(1);
    // Nothing of this duel runs on while the fade covers it.
    RunAfter::removeTasks(gameObject());
    if (SoundManager::share) SoundManager::share->onClick_Button();
    SceneFade::FadeAndLoad("MainMenu", Color{0, 0, 0, 1}, 10);
}

}  // namespace tb
