#include "match/level/GlobalScript.h"

#include "platform/core/SingleInstance.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

void GlobalScript::Awake() { WakeSingleInstance(instance, this); }

void GlobalScript::Start() {
    if (instance != this) return;
    if (!PlayerPrefs::HasKey(StoreKeys::kSettingDone)) {
        // The marker and the defaults go in one save: a kill in between must not leave the marker
        // without the locks.
        PlayerPrefs::SetInt(StoreKeys::kSettingDone, StoreKeys::kSettingDoneValue);
        PlayerPrefs::SetInt(StoreKeys::LevelLocked(1), 0);
        for (int n = 2; n <= StoreKeys::kLevels; ++n) PlayerPrefs::SetInt(StoreKeys::LevelLocked(n), 1);
        PlayerPrefs::SetInt(StoreKeys::kTotalEarning, 0);
        PlayerPrefs::Save();
    }
    Engine::Current().DontDestroyOnLoad(gameObject());
}

void GlobalScript::OnDestroy() { ReleaseSingleInstance(instance, this); }

}  // namespace tb
