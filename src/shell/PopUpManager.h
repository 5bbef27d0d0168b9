#pragma once
// The general pop-up (quit confirmation, rating prompt, plain message) and the privacy-policy alert that
// greets every start until the policy is accepted. One instance; it survives scene changes.
#include <string>

#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class PopUpManager : public Component {
public:
    static inline PopUpManager* instance = nullptr;

    GameObject* popUpCanvas = nullptr;
    Text* popUpHeadingText = nullptr;
    Text* popUpMessageText = nullptr;
    Button* okButton = nullptr;
    Button* appQuitYesButton = nullptr;
    Button* appQuitNoButton = nullptr;
    Button* rateYesButton = nullptr;
    Button* rateLaterButton = nullptr;
    Button* rateNeverButton = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void displayApplicationQuitPopup();
    void showRatingPopup();
    void DisplayPopUp(const std::string& Heading, const std::string& Message);
    void OKPressed();
    void quitGame();
    void RatingYesPressed();
    void RatingNeverPressed();
    void ShowAlert();
    // While held (a scored run is being played), a pop-up that comes due waits and opens on release.
    void HoldPopUps(bool held);
    void ButtonMethods(const std::string& MethodName);

    // The privacy-policy alert: the first child of this object.
    GameObject* policyAlert() const;

private:
    void ShowOnly(std::initializer_list<Button*> shown);
    void SetTexts(const std::string& heading, const std::string& message);
    void HideAlert();
    bool held_ = false;
    bool alertWaiting_ = false;
};

}  // namespace tb
