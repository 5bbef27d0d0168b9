#pragma once
// A button's way to another scene at once: no fade, no background load.
#include <string>

#include "platform/core/Engine.h"

namespace tb {

class LoadScene : public Component {
public:
    void LoadSceneName(const std::string& sceneName);
};

}  // namespace tb
