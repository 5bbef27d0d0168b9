/*
 * Shows one shared pop-up with changing texts and buttons, and a separate policy alert. Each
 * display method picks the buttons and texts and then opens the canvas, which the answer handlers
 * close again. Start schedules the alert a second later unless the stored policy flag is set; if
 * pop-ups are held at that moment, the alert is remembered and opened on release.
 */
#include "shell/PopUpManager.h"

#include "platform/core/Application.h"
#include "platform/core/SingleInstance.h"
#include "platform/store/Store.h"
#include "shell/ShellCalls.h"
#include "shell/StoreKeys.h"

namespace tb {

void PopUpManager::Awake() {
    if (!WakeSingleInstance(instance, this)) return;
    // The name must match the one Start passes to Invoke.
    RegisterMethod("ShowAlert", [this] { ShowAlert(); });
}

void PopUpManager::Start() {
    if (instance != this) return;
    PlayerPrefs::SetInt(StoreKeys::kUserEnter, 0);
    PlayerPrefs::Save();
    if (PlayerPrefs::GetInt(StoreKeys::kPolicyAccepted) == 0) {
        PlayerPrefs::SetInt(StoreKeys::kUserEnter, 1);
        PlayerPrefs::Save();
        Invoke("ShowAlert", 1.f);
    }
}

void PopUpManager::OnDestroy() { ReleaseSingleInstance(instance, this); }

// The alert is found by position, so it must stay the first child.
GameObject* PopUpManager::policyAlert() const { return gameObject()->Child(0); }

void PopUpManager::ShowOnly(std::initializer_list<Button*> shown) {
    // Goes through every button, so those left over from the previous pop-up are switched off;
    // unset ones are skipped.
    for (Button* b : {okButton, appQuitYesButton, appQuitNoButton, rateYesButton, rateLaterButton, rateNeverButton}) {
        if (!b) continue;
        bool on = false;
        for (Button* s : shown) on = on || s == b;
        b->gameObject()->SetActive(on);
    }
}

void PopUpManager::SetTexts(const std::string& heading, const std::string& message) {
    if (popUpHeadingText) popUpHeadingText->SetText(heading);
    if (popUpMessageText) popUpMessageText->SetText(message);
}

void PopUpManager::displayApplicationQuitPopup() {
    ShowOnly({appQuitNoButton, appQuitYesButton});
    SetTexts("Alert", "Are you sure you want to quit this game?");
    if (popUpCanvas) popUpCanvas->SetActive(true);
}

void PopUpManager::showRatingPopup() {
    ShowOnly({rateYesButton, rateLaterButton, rateNeverButton});
    SetTexts("RATE THIS GAME", "How do you like this game? Help others by rating it on the AppStore");
    if (popUpCanvas) popUpCanvas->SetActive(true);
}

void PopUpManager::DisplayPopUp(const std::string& Heading, const std::string& Message) {
    SetTexts(Heading, Message);
    ShowOnly({okButton});
    if (popUpCanvas) popUpCanvas->SetActive(true);
}

void PopUpManager::OKPressed() {
    if (popUpCanvas) popUpCanvas->SetActive(false);
}

void PopUpManager::quitGame() {
    if (popUpCanvas) popUpCanvas->SetActive(false);
    Application::Quit();
}

void PopUpManager::RatingYesPressed() {
    if (auto* ads = shell::Ads()) ads->RateUs();
    if (popUpCanvas) popUpCanvas->SetActive(false);
}

void PopUpManager::RatingNeverPressed() {
    // RatingManager::Start reads this flag first and returns when it is set.
    PlayerPrefs::SetInt(StoreKeys::kNeverRate, 1);
    PlayerPrefs::Save();
    if (popUpCanvas) popUpCanvas->SetActive(false);
}

void PopUpManager::ShowAlert() {
    if (held_) {
        alertWaiting_ = true;
        return;
    }
    if (GameObject* alert = policyAlert()) alert->SetActive(true);
}

void PopUpManager::HoldPopUps(bool held) {
    // held_ changes before the waiting alert is shown; otherwise ShowAlert would still see the
    // hold and put the alert off again.
    held_ = held;
    if (held || !alertWaiting_) return;
    alertWaiting_ = false;
    ShowAlert();
}

void PopUpManager::HideAlert() {
    if (GameObject* alert = policyAlert()) alert->SetActive(false);
}

// Buttons are told apart by name, and an unknown name does nothing. Only AcceptPolicy stores the
// acceptance, so after closing the panel or opening the policy text the alert comes back at the
// next start.
void PopUpManager::ButtonMethods(const std::string& MethodName) {
    if (MethodName == "AcceptPolicy") {
        PlayerPrefs::SetInt(StoreKeys::kPolicyAccepted, 1);
        PlayerPrefs::Save();
        HideAlert();
    } else if (MethodName == "ClosePolicyPanel") {
        HideAlert();
    } else if (MethodName == "ShowPrivacyPolicy") {
        if (auto* ads = shell::Ads()) ads->PrivacyPolicy();
        HideAlert();
    }
}

}  // namespace tb
