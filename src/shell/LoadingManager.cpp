/*
 * Leaves the timed scene change to a routine begun at start, and meanwhile turns the spinner, if
 * one is set.
 */
#include "shell/LoadingManager.h"

#include "shell/HeldSceneLoad.h"

namespace tb {

void LoadingManager::Start() { StartCoroutine(HeldSceneLoad(kNextScene, &GoTonextScene)); }

void LoadingManager::Update() {
    if (!LoadingBar) return;
    Transform& t = LoadingBar->transform;
    // Multiplied on the right, the step turns about the spinner's own axis; 72 frames make a full
    // turn.
    t.SetLocalRotation(t.localRotation() * glm::angleAxis(glm::radians(kSpinnerStep), Vector3(0, 0, 1)));
}

}  // namespace tb
