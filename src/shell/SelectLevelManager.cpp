#include "shell/SelectLevelManager.h"

#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/store/Store.h"
#include "shell/ShellCalls.h"
#include "shell/StoreKeys.h"

namespace tb {

std::string SelectLevelManager::StarsLine(int stars) {
    std::string line;
    for (int k = 0; k < StoreKeys::kMaxStars; ++k) line += k < stars ? "\u2605" : "\u2606";
    return line;
}

void SelectLevelManager::Start() {
    for (size_t i = 0; i < LockIcon.size(); ++i) {
        Debug::Log(std::to_string(i));
        if (StoreKeys::IsLevelOpen(static_cast<int>(i) + 1) && LockIcon[i]) LockIcon[i]->SetActive(false);
    }
    for (size_t i = 0; i < StarsText.size(); ++i) {
        const int level = static_cast<int>(i) + 1;
        if (!StarsText[i]) continue;
        // A locked level has none to show: its lock says it all.
        StarsText[i]->gameObject()->SetActive(StoreKeys::IsLevelOpen(level));
        StarsText[i]->SetText(StarsLine(StoreKeys::BestStars(level)));
    }
    for (size_t i = 0; i < CompletedMark.size(); ++i)
        if (CompletedMark[i]) CompletedMark[i]->SetActive(StoreKeys::IsLevelCompleted(static_cast<int>(i) + 1));
}

void SelectLevelManager::Update() {
    if (Input::GetKeyDown(KeyCode::Escape)) BackButtonPressed();
}

void SelectLevelManager::BackButtonPressed() {
    // Already on the way out: a second press asks for no second advertisement.
    if (SceneFade::Busy()) return;
    shell::FadeTo("MainMenu");
    if (auto* ads = shell::Ads()) ads->ShowInterstitialAds();
}

void SelectLevelManager::LevelButtonPressed(int CurrentLevel) {
    // While a fade runs (this screen is leaving, or still clearing after it came) a level press only clicks:
    // the fade would ignore it, and a second level or a second advertisement must not follow the first.
    if (!SceneFade::Busy() && StoreKeys::IsLevelOpen(CurrentLevel)) {
        PlayerPrefs::SetInt(StoreKeys::kCurrentLevel, CurrentLevel);
        PlayerPrefs::Save();
        shell::FadeTo("Loading");
        if (auto* ads = shell::Ads()) ads->ShowInterstitialAds();
    }
    shell::ButtonClick();
}

}  // namespace tb
