#include "match/level/LevelManager.h"

#include <cmath>

#include "match/keeper/ShotReplay.h"
#include "match/level/GameManager.h"
#include "match/level/LevelStars.h"
#include "platform/ads/AdService.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/input/Input.h"
#include "platform/render/Fade.h"
#include "platform/store/Store.h"
#include "shell/MusicManager.h"
#include "shell/SoundController.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {
constexpr Color kBlack{0, 0, 0, 1};
}

void LevelManager::Awake() {
    // The same stored key the game manager reads; the shot controller may place the first ball before this
    // component's start copies it.
    CurrentLevel = StoreKeys::CurrentLevel();
    RegisterMethod("SetGoalKeeperLevel", [this] { SetGoalKeeperLevel(); });
    RegisterMethod("LevelComplete", [this] { LevelComplete(); });
    RegisterMethod("LevelFailed", [this] { LevelFailed(); });
    RegisterMethod("ShowAds", [this] { ShowAds(); });
}

void LevelManager::Start() {
    if (auto* gm = gameObject()->GetComponent<GameManager>()) CurrentLevel = gm->CurrentLevel;
    Invoke("SetGoalKeeperLevel", 1.f);
    const int i = CurrentLevel - 1;
    const bool limited = i >= 0 && i < static_cast<int>(LevelTime.size()) && LevelTime[i] != 0;
    if (limited) {
        if (TimerText) TimerText->gameObject()->SetActive(true);
        LimitedTime = true;
    } else {
        if (InfiniteTimeSymbol) InfiniteTimeSymbol->SetActive(true);
        LimitedTime = false;
    }
    ChangingEnv();
    StartCoroutine(GameCountDown());
    PauseMusic();
}

void LevelManager::SetGoalKeeperLevel() {
    // Keeper levels do not simply rise with the level number: level 3 goes back to keeper 1, and
    // level 6 gets keeper 6.
    static const int kKeeperLevel[] = {1, 2, 1, 2, 3, 6, 7, 8};
    if (CurrentLevel < 1 || CurrentLevel > 8) return;
    const int keeper = kKeeperLevel[CurrentLevel - 1];
    if (SetKeeperDifficulty) SetKeeperDifficulty(keeper);
}

void LevelManager::ChangingEnv() {
    if (GoalKeeperMaterial && !GoalKeeperTexture.empty())
        GoalKeeperMaterial->mainTexture =
            GoalKeeperTexture[Random::Range(0, static_cast<int>(GoalKeeperTexture.size()))];
    if (Floor && !FloorMaterial.empty())
        Floor->sharedMaterial = FloorMaterial[Random::Range(0, static_cast<int>(FloorMaterial.size()))];
}

Routine LevelManager::GameCountDown() {
    if (CountDownpanel) CountDownpanel->SetActive(true);
    auto* anim = CountDownpanel ? CountDownpanel->GetComponent<UiAnimation>() : nullptr;
    for (int i = 0; i < 3; ++i) {
        if (CountDownImage && i < static_cast<int>(CountDownSprite.size())) {
            CountDownImage->sprite = CountDownSprite[i];
            if (Trace::Active())
                Trace::Emit("image",
                            {{"name", CountDownImage->gameObject()->name}, {"sprite", CountDownImage->sprite}});
        }
        if (anim) anim->Play();
        co_await WaitForSeconds{1};
    }
    if (CountDownpanel) CountDownpanel->SetActive(false);
    if (MainCanvas) MainCanvas->SetActive(true);
    if (auto* sc = Engine::Current().FindObjectOfType<SoundController>()) sc->Whistle();
}

void LevelManager::Update() {
    if (Input::GetKeyDown(KeyCode::Escape)) BackKey();
    TimeManager();
}

void LevelManager::BackKey() {
    if (PausePanel && PausePanel->activeSelf()) {
        ResumeButtonPressed();
        return;
    }
    // Only where the pause button could be pressed: in play, with no panel over the match.
    if (levelEnded_ || !MainCanvas || !MainCanvas->activeInHierarchy()) return;
    auto* gm = gameObject()->GetComponent<GameManager>();
    if (gm && gm->ExtraChancePanel && gm->ExtraChancePanel->activeSelf()) return;
    PausedButtonPressed();
}

bool LevelManager::clockHeld() const {
    if (ShotReplay::Busy()) return true;
    auto* gm = gameObject()->GetComponent<GameManager>();
    return gm && gm->ExtraChancePanel && gm->ExtraChancePanel->activeSelf();
}

void LevelManager::StopTick() {
    lastTickSecond_ = -1;
    if (ClockTick && ClockTick->isPlaying()) ClockTick->Stop();
}

void LevelManager::TimeManager() {
    // An ended level's clock stands still.
    if (!LimitedTime || levelEnded_) return;
    const int i = CurrentLevel - 1;
    if (i < 0 || i >= static_cast<int>(LevelTime.size())) return;
    if (clockHeld()) {
        StopTick();
        return;
    }
    // Paused (or under the video): the clock stands and its tick with it.
    if (Time::deltaTime <= 0) StopTick();
    float& t = LevelTime[i];
    if (t >= 1) {
        t -= Time::deltaTime;
        const int whole = static_cast<int>(std::floor(t));
        const int minutes = t < 0 ? 0 : whole / 60;
        const int seconds = t < 0 ? 0 : static_cast<int>(std::floor(std::fmod(t, 60.f)));
        if (TimerText) TimerText->SetText(std::to_string(minutes) + ":" + FormatInt(seconds, 2));
        // The last ten seconds tick, one restart of the stopwatch a second shown.
        if (ClockTick && t < 10 && seconds != lastTickSecond_) {
            lastTickSecond_ = seconds;
            ClockTick->Stop();
            ClockTick->Play();
        }
        return;
    }
    t = 0;
    LimitedTime = false;
    auto* gm = gameObject()->GetComponent<GameManager>();
    if (!(gm && gm->LevelFinished)) {
        timeUp_ = true;
        // An open offer closes: the time, not the chances, ends this level.
        if (gm && gm->ExtraChancePanel) gm->ExtraChancePanel->SetActive(false);
        Invoke("LevelFailed", 1.f);
    }
}

void LevelManager::ActiveLevelHurdle() {
    const int i = CurrentLevel - 1;
    if (i < 0 || i >= static_cast<int>(LevelContainer.size()) || !LevelContainer[i]) return;
    GameObject* container = LevelContainer[i];
    // The sets all go off before one comes on, so the previous goal's hurdles cannot stay. With 2
    // goals scored child 2 is shown; without such a child none stays active.
    for (GameObject* c : container->children()) c->SetActive(false);
    auto* gm = gameObject()->GetComponent<GameManager>();
    if (GameObject* set = container->Child(static_cast<size_t>(gm ? gm->TargetAchieved : 0))) set->SetActive(true);
}

void LevelManager::LevelComplete() {
    // A level ends once: a failed level is never completed afterwards.
    if (levelEnded_) return;
    StopTick();
    if (LevelCompletePanel) LevelCompletePanel->SetActive(true);
    if (LevelFailedPanel) LevelFailedPanel->SetActive(false);
    levelEnded_ = true;
    Invoke("ShowAds", 1.f);
    if (GameObject* bg = Engine::Current().Find("BG_Sound"))
        if (auto* p = bg->GetComponent<AudioSource>()) p->SetVolume(0.2f);
    // The level's stars and the level it opens go to the store in one save.
    auto* stars = gameObject()->GetComponent<LevelStars>();
    const bool starsWritten = stars && stars->Award();
    if (CurrentLevel <= 5) PlayerPrefs::SetInt(StoreKeys::LevelLocked(CurrentLevel + 1), 0);
    if (CurrentLevel <= 5 || starsWritten) PlayerPrefs::Save();
    ResumeMusic();
}

void LevelManager::LevelFailed() {
    // A level fails once, and never after it was completed: the chances and the clock can both run out.
    if (levelEnded_) return;
    levelEnded_ = true;
    StopTick();
    if (FailedReasonText) FailedReasonText->SetText(timeUp_ ? "TIME UP" : "OUT OF CHANCES");
    if (LevelFailedPanel) LevelFailedPanel->SetActive(true);
    // An open extra-chance offer closes with the failure.
    auto* gm = gameObject()->GetComponent<GameManager>();
    if (gm && gm->ExtraChancePanel) gm->ExtraChancePanel->SetActive(false);
    if (auto* player = gameObject()->GetComponent<AudioSource>()) {
        player->clip = gm ? gm->CrowdOut : nullptr;
        player->Play();
    }
    ResumeMusic();
    Invoke("ShowAds", 1.f);
}

void LevelManager::ShowAds() {
    if (AdService::Instance) AdService::Instance->ShowInterstitialForPause();
}

// Music is paused during play and runs outside it: Start and the resume button pause it, while the
// pause panel, the level's end and leaving the scene bring it back.
void LevelManager::PauseMusic() {
    if (auto* m = Engine::Current().FindObjectOfType<MusicManager>()) m->pauseMusic();
}
void LevelManager::ResumeMusic() {
    if (auto* m = Engine::Current().FindObjectOfType<MusicManager>()) m->resumeMusic();
}
void LevelManager::ButtonClick() {
    if (auto* s = Engine::Current().FindObjectOfType<SoundController>()) s->ButtonSoundClip();
}

void LevelManager::PausedButtonPressed() {
    SetTimeScale(0);
    if (PausePanel) PausePanel->SetActive(true);
    ResumeMusic();
    if (AdService::Instance) AdService::Instance->ShowInterstitialAds();
    ButtonClick();
}

void LevelManager::ResumeButtonPressed() {
    SetTimeScale(1);
    if (PausePanel) PausePanel->SetActive(false);
    PauseMusic();
    ButtonClick();
}

void LevelManager::NextButtonPressed() {
    SetTimeScale(1);
    // Past the last level there is no data to play: the completion panel of the last level offers no next
    // button, and a press that comes anyway replays the last level.
    const int next = std::min(CurrentLevel + 1, LastLevel);
    PlayerPrefs::SetInt(StoreKeys::kCurrentLevel, next);
    PlayerPrefs::Save();
    SceneFade::FadeAndLoad("Loading", kBlack, 10);
    ResumeMusic();
    ButtonClick();
}

// The stored level stays untouched, so the GameManager of the reloaded match reads the same one
// again.
void LevelManager::ReplayButtonPressed() {
    SetTimeScale(1);
    SceneFade::FadeAndLoad("Loading", kBlack, 10);
    ResumeMusic();
    ButtonClick();
}

void LevelManager::MenuButtonPressed() {
    SetTimeScale(1);
    SceneFade::FadeAndLoad("MainMenu", kBlack, 10);
    ResumeMusic();
    ButtonClick();
}

void LevelManager::MoreButtonPressed() {
    if (AdService::Instance) AdService::Instance->MoreGames();
}

}  // namespace tb
