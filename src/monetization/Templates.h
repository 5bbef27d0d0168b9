#pragma once
// The object templates of the monetization panels, by resource name: "CrossPromotion" (the cross-promotion
// panel with its icon), "PortraitAds" and "LandscapeAds" (the house-ads panel in each orientation).
#include <string>

#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

// The cross-promotion icon's corner of the interface: the top left, which every screen leaves to it.
inline constexpr UiRect kCrossPromotionIconRect{75, 1845, 130, 130};

// Builds a copy of the template in the current scene; null (and one log line) for an unknown name.
GameObject* InstantiateTemplate(const std::string& resource);

}  // namespace tb
