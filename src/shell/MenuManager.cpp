/*
 * Turns the main menu's button presses and the Escape key into scene fades, a quit prompt and
 * calls to the advertising service. It keeps no state: the service and the pop-up manager are
 * looked up at each use, and a null one is skipped.
 */
#include "shell/MenuManager.h"

#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "shell/PopUpManager.h"
#include "shell/ShellCalls.h"

namespace tb {

void MenuManager::Update() {
    if (!Input::GetKeyDown(KeyCode::Escape)) return;
    if (PopUpManager::instance) PopUpManager::instance->displayApplicationQuitPopup();
    if (auto* ads = shell::Ads()) ads->ShowInterstitialAds();
    shell::ButtonClick();
}

void MenuManager::PlayButtonPressed() {
    shell::FadeTo("SelectLevel");
    shell::ButtonClick();
}

void MenuManager::MoreButtonPressed() {
    if (auto* ads = shell::Ads()) ads->MoreGames();
}

void MenuManager::RateUsButtonPressed() {
    if (auto* ads = shell::Ads()) ads->RateUs();
}

void MenuManager::PrivacyButtonPressed() {
    if (auto* ads = shell::Ads()) ads->PrivacyPolicy();
}

void MenuManager::DuelButtonPressed() {
    // An absent scene costs only a warning: the button still clicks and the menu stays.
    if (!Engine::Current().HasScene(kDuelScene)) {
        Debug::LogWarning(std::string("MenuManager: the duel scene ") + kDuelScene + " is not part of this build");
        shell::ButtonClick();
        return;
    }
    shell::FadeTo(kDuelScene);
    shell::ButtonClick();
}

void MenuManager::DailyButtonPressed() {
    shell::FadeTo(kDailyScene);
    shell::ButtonClick();
}

}  // namespace tb
