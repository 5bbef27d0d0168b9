#include "match/level/GlobalScript.h"

#include "platform/core/SingleInstance.h"
#include "platform/store/Store.h"

namespace tb {

void GlobalScript::Awake() {
    WakeSingleInstance(instance, this);
}

void GlobalScript::Start() {
    if (instance != this) return;
    if (!PlayerPrefs::HasKey("settingDone0001")) {
        // The marker and the defaults go in one save: a kill in between must not leave the marker
        // without the locks (every level would then read as open).
        PlayerPrefs::SetInt("settingDone0001", 11111);
        PlayerPrefs::SetInt("Level1Locked", 0);
        for (int n = 2; n <= 6; ++n) PlayerPrefs::SetInt("Level" + std::to_string(n) + "Locked", 1);
        PlayerPrefs::SetInt("TotalEarning", 0);
        PlayerPrefs::Save();
    }
    Engine::Current().DontDestroyOnLoad(gameObject());
}

void GlobalScript::OnDestroy() {
    ReleaseSingleInstance(instance, this);
}

}  // namespace tb
