#pragma once
// On the main menu: a badge on the duel's button when a kept online duel waits for this player.
#include <string>

#include "platform/core/Routine.h"
#include "platform/render/Ui.h"

namespace tb {

// On the main menu: "YOUR TURN" for the newest kept duel whose turn the service says is this player's (or
// "DUEL RESULT" for a finished one not yet seen); nothing at all while the service is away.
class DuelTurnBadge : public Component {
public:
    std::string baseUrl = "http://127.0.0.1:8080/";
    GameObject* button = nullptr;
    Text* caption = nullptr;
    void Start() override;
    void Pressed();

private:
    Routine Check();
    std::string code_;
};

}  // namespace tb
