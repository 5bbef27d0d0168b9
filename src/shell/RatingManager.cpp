#include "shell/RatingManager.h"

#include "platform/core/Log.h"
#include "platform/store/Store.h"
#include "shell/DateTimeText.h"
#include "shell/PopUpManager.h"
#include "shell/StoreKeys.h"

namespace tb {

std::chrono::system_clock::time_point RatingManager::Clock() { return Now ? Now() : std::chrono::system_clock::now(); }

void RatingManager::Start() {
    if (PlayerPrefs::GetInt(StoreKeys::kNeverRate) != 0) return;
    const auto now = Clock();
    if (PlayerPrefs::GetInt(StoreKeys::kGettingFirstInstance) == 0) {
        PlayerPrefs::SetString(StoreKeys::kOldDateTime, shell::FormatUtc(now));
        PlayerPrefs::SetInt(StoreKeys::kGettingFirstInstance, 1);
        PlayerPrefs::Save();
    }
    const std::string stored = PlayerPrefs::GetString(StoreKeys::kOldDateTime);
    const auto old = shell::ParseDateTime(stored);
    if (!old) {
        // Unreadable (a format no version wrote): no prompt now, and the count starts again from here.
        Debug::LogWarning("RatingManager: unreadable oldDateTime \"" + stored + "\"; counting from now");
        PlayerPrefs::SetString(StoreKeys::kOldDateTime, shell::FormatUtc(now));
        return;
    }
    const auto span = now - *old;
    if (span < std::chrono::seconds(0)) {
        // The device clock went back past the stored time: count from now rather than wait for it.
        PlayerPrefs::SetString(StoreKeys::kOldDateTime, shell::FormatUtc(now));
        return;
    }
    const auto& scenes = Engine::Current().sceneNames();
    const bool menuScene = scenes.size() > 1 && Engine::Current().activeScene() == scenes[1];
    // The whole span counts: an hour and two minutes is long enough.
    if (!menuScene || span < kPromptInterval) return;
    auto* popUps = Engine::Current().FindObjectOfType<PopUpManager>();
    if (!popUps) return;
    popUps->showRatingPopup();
    PlayerPrefs::SetString(StoreKeys::kOldDateTime, shell::FormatUtc(now));
}

}  // namespace tb
