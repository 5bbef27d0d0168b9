#pragma once
#include "platform/core/Engine.h"

namespace tb {

// Creates the ad controller in the current scene (it survives every later scene). The controller schedules
// the reminders at its start and, once the publisher's service says ads are on, creates the house-ads and
// cross-promotion panels itself. Calling it again (or in another scene) adds a copy that removes itself.
void AddMonetization(Engine& engine);

}  // namespace tb
