/*
 * Begins the timed change to the main menu and leaves the rest to the routine.
 */
#include "shell/LoadingMenu.h"

#include "shell/HeldSceneLoad.h"

namespace tb {

void LoadingMenu::Start() { StartCoroutine(HeldSceneLoad(kNextScene, &GoTonextScene)); }

}  // namespace tb
