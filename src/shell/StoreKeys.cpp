/*
 * Turns the integers in the store into values the game flow can use. Each reader replaces a
 * missing or unusable value with a default and leaves the store itself as it was.
 */
#include "shell/StoreKeys.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/store/Store.h"

namespace tb::StoreKeys {

std::string LevelLocked(int level) { return "Level" + std::to_string(level) + "Locked"; }

bool IsLevelOpen(int level) {
    if (level == 1) return true;
    const std::string key = LevelLocked(level);
    return PlayerPrefs::HasKey(key) && PlayerPrefs::GetInt(key, 1) == 0;
}

std::string LevelStars(int level) { return "Level" + std::to_string(level) + "Stars"; }

int BestStars(int level) {
    const int stored = PlayerPrefs::GetInt(LevelStars(level));
    return stored >= 0 && stored <= kMaxStars ? stored : 0;
}

bool IsLevelCompleted(int level) {
    if (BestStars(level) > 0) return true;
    // A level completed before stars were kept shows by the level it opened (the last level opens none).
    const std::string next = LevelLocked(level + 1);
    // The kLevels test keeps a stray Level7Locked of 0 from marking level 6 completed.
    return level < kLevels && PlayerPrefs::HasKey(next) && PlayerPrefs::GetInt(next, 1) == 0;
}

bool FirstKickHintShown() { return PlayerPrefs::GetInt(kFirstKickHintShown) != 0; }

int CurrentLevel() {
    const int stored = PlayerPrefs::GetInt(kCurrentLevel);
    if (stored >= 1 && stored <= kLevels) return stored;
    // 0 is a store that has not chosen a level yet: nothing to warn about.
    static int warnedFor = 0;
    // Only the latest bad value is remembered, so reading 9 again and again logs once, and a
    // change to 12 logs once more.
    if (stored != 0 && stored != warnedFor) {
        warnedFor = stored;
        Debug::LogWarning("Store: CurrentLevel " + std::to_string(stored) + " is not a level; playing level 1");
    }
    return 1;
}

int TotalEarning() { return std::max(PlayerPrefs::GetInt(kTotalEarning), 0); }

bool SoundOn() { return PlayerPrefs::GetInt(kSoundOn, 1) != 0; }
bool MusicOn() { return PlayerPrefs::GetInt(kMusicOn, 1) != 0; }

bool ShotGuideOn(int level) {
    // The default -1 is neither switch position, so an empty store falls through to the level
    // rule: on for level 2, off for level 3.
    const int stored = PlayerPrefs::GetInt(kShotGuide, -1);
    if (stored == 0 || stored == 1) return stored == 1;
    return level <= kShotGuideLevels;
}

}  // namespace tb::StoreKeys
