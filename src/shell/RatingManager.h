#pragma once
// Decides, each time its scene starts, whether the rating prompt is due: at least 5 minutes since the first
// run or since the last prompt, never after the player chose "never", and only on the main menu.
#include <chrono>
#include <functional>

#include "platform/core/Engine.h"

namespace tb {

class RatingManager : public Component {
public:
    void Start() override;

    // The wall clock the prompt is timed by; tests set their own. Empty: the system clock.
    static inline std::function<std::chrono::system_clock::time_point()> Now;
    static constexpr std::chrono::minutes kPromptInterval{5};

private:
    static std::chrono::system_clock::time_point Clock();
};

}  // namespace tb
