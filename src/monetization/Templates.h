#pragma once
// The object templates of the monetization panels, by resource name: "CrossPromotion" (the cross-promotion
// panel with its icon), "PortraitAds" and "LandscapeAds" (the house-ads panel in each orientation).
#include <string>

#include "platform/core/Engine.h"

namespace tb {

// Builds a copy of the template in the current scene; null (and one log line) for an unknown name.
GameObject* InstantiateTemplate(const std::string& resource);

}  // namespace tb
