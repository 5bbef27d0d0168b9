#include "match/keeper/DiveStrength.h"

#include <algorithm>
#include <array>

namespace tb {

namespace {
// A stronger keeper commits later (a shorter window reads the ball longer), gets his body across sooner and
// reaches further. The steps are uneven where the bot's keeper table (`--autoplay`) needed levels set apart
// for its goal rate to fall at every level; above 10 little is left to save but the balls beyond any
// keeper's reach, so the last level reaches further than the one before at the same pace: a body quicker
// than about 0.6 of its window gets there before the ball and flies past it (at 0.56 level 12 let in as many
// as level 11, at 0.5 half as many again). Every window is shorter than the quickest flight (16.5 m at
// 18 m/s), so each dive starts at the beginning of its clip.
constexpr std::array<float, 13> kMotion{1.9f,  1.8f,  1.7f,  1.6f,  1.5f,  1.45f, 1.28f,
                                        1.22f, 1.04f, 0.96f, 0.85f, 0.66f, 0.66f};
constexpr std::array<float, 13> kReach{0.8f,  0.87f, 0.94f, 1.01f, 1.08f, 1.15f, 1.22f,
                                       1.29f, 1.4f,  1.47f, 1.56f, 1.74f, 1.86f};
}  // namespace

DiveStrength DiveStrengthOf(int level) {
    // The duel's keeper dives about as fast as the strongest computer keeper but reaches less far:
    // the player only walks him, the dive is his own.
    if (level == 13) return {0.30f, 1.f, 1.45f};
    const int l = std::clamp(level, 0, 12);
    return {0.64f - 0.028f * static_cast<float>(l), kMotion[static_cast<size_t>(l)], kReach[static_cast<size_t>(l)]};
}

}  // namespace tb
