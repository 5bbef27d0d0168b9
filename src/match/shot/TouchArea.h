#pragma once
// The match's full-screen touch surface, under the rest of the UI. While it is active the shot controller
// accepts the pointer; panels that cover the match (pause, count-down, results) deactivate it.
#include "platform/core/Engine.h"

namespace tb {

class TouchArea : public Component {
public:
    void Update() override;
    void OnDisable() override;
};

}  // namespace tb
