#include "match/level/LevelManager.h"

#include "platform/core/Log.h"
#include "platform/store/Store.h"

namespace tb {

void LevelManager::Awake() {
    CurrentLevel = PlayerPrefs::GetInt("CurrentLevel");
    RegisterMethod("LevelFailed", [this] { LevelFailed(); });
}

void LevelManager::LevelFailed() { Debug::Log("LevelFailed"); }

}  // namespace tb
