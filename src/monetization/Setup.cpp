/*
 * Creates an object and attaches the ad controller, whose own callbacks do the rest.
 */
#include "monetization/Setup.h"

#include "monetization/AdController.h"

namespace tb {

void AddMonetization(Engine& engine) {
    GameObject* go = engine.CreateObject("AdController");
    go->AddComponent<AdController>();
}

}  // namespace tb
