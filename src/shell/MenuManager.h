#pragma once
// The main menu: play, more games, rate us, privacy; the back key asks whether to quit.
#include "platform/core/Engine.h"

namespace tb {

class MenuManager : public Component {
public:
    void Update() override;

    void PlayButtonPressed();
    void MoreButtonPressed();
    void RateUsButtonPressed();
    void PrivacyButtonPressed();
    // The duel against the computer, when the game has its scene.
    void DuelButtonPressed();
    void DailyButtonPressed();

    static inline const char* kDuelScene = "DuelScene";
    static inline const char* kDailyScene = "Daily";
};

}  // namespace tb
