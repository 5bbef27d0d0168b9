#pragma once
// The store's keys, each spelt once, and the readers of the game flow's values. A stored value comes from a
// file anything may have written, so the readers keep it in the range the game plays with.
#include <string>

namespace tb::StoreKeys {

// Progress (written by the first run, the level select, the level's end and every counted goal).
inline constexpr const char* kSettingDone = "settingDone0001";
inline constexpr int kSettingDoneValue = 11111;
inline constexpr const char* kCurrentLevel = "CurrentLevel";
inline constexpr const char* kTotalEarning = "TotalEarning";
// Pop-ups and the rating prompt.
inline constexpr const char* kPolicyAccepted = "PolicyAccepted";
inline constexpr const char* kUserEnter = "userEnter";
inline constexpr const char* kNeverRate = "NeverRate";
inline constexpr const char* kGettingFirstInstance = "GettingFirstInstance";
inline constexpr const char* kOldDateTime = "oldDateTime";
// The first-kick hint's mark: 1 once the player has kicked with the hint on screen (it is shown no more).
inline constexpr const char* kFirstKickHintShown = "FirstKickHintShown";
// The player's sound and music switches: 0 is off, anything else (or nothing stored) on.
inline constexpr const char* kSoundOn = "SoundOn";
inline constexpr const char* kMusicOn = "MusicOn";
// The shot guide's switch: 0 off, 1 on; nothing stored (or another value) is on in the first two levels only.
inline constexpr const char* kShotGuide = "ShotGuide";
inline constexpr int kShotGuideLevels = 2;

// The daily challenge: the player the service made (id and secret, never traced in the clear), the name
// chosen on the first submission, the bests of the last seven days (JSON {"YYYY-MM-DD": score}) and the runs
// the service has not answered yet (JSON list of records).
inline constexpr const char* kDailyPlayerId = "DailyPlayerId";
inline constexpr const char* kDailyPlayerSecret = "DailyPlayerSecret";
inline constexpr const char* kDailyPlayerName = "DailyPlayerName";
inline constexpr const char* kDailyBests = "DailyBests";
inline constexpr const char* kDailyPending = "DailyPending";

// The online duels: the ones this player takes part in (JSON list, the newest first, never traced in the
// clear: it holds each duel's secret) and the name chosen for them.
inline constexpr const char* kDuelsKept = "DuelsKept";
inline constexpr const char* kDuelPlayerName = "DuelPlayerName";

inline constexpr int kLevels = 6;

// "Level" + n + "Locked": 0 is open, 1 locked.
std::string LevelLocked(int level);
// Level 1 is always open; another level only when its key holds 0 (missing or any other value: locked).
bool IsLevelOpen(int level);
inline constexpr int kMaxStars = 3;
// "Level" + n + "Stars": the best stars a completion of level n has earned, 1 to kMaxStars; 0 or missing is
// never completed since stars were counted.
std::string LevelStars(int level);
// The stored best of the level; a value outside 0..kMaxStars reads 0.
int BestStars(int level);
// Level n is completed: it has stars, or it opened the level after it.
bool IsLevelCompleted(int level);
// Whether the first-kick hint has done its job (anything but 0 stored).
bool FirstKickHintShown();
// The level to play, 1 to kLevels; a stored value outside that (or none) reads 1, with one warning per value.
int CurrentLevel();
// The coin balance; a negative one reads 0 (a goal's pay stops at the integer's limit where it is added).
int TotalEarning();
bool SoundOn();
bool MusicOn();
// Whether the shot guide shows in `level`, by the stored switch or else by the level.
bool ShotGuideOn(int level);

}  // namespace tb::StoreKeys
