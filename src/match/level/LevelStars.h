#pragma once
// The stars a completed level earns, by one rule the completion panel states in a line: one for completing
// it; two and three for few misses, counted against the misses the level can afford (its chances beyond its
// target), so that a long level with a wall asks as much as a short open one: two for at most half of them,
// three for at most a sixth. The best of each level is kept in the store; the panel counts the stars in one
// by one, each with a chime, and ends with a burst of confetti.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class Confetti;
class GameManager;

class LevelStars : public Component {
public:
    // The stars of a completion: `chances` the level started with, `shots` taken, `goals` scored (its target).
    // Chances bought on the way are misses of their own: a level finished on them earns one star.
    static int StarsFor(int chances, int shots, int goals);
    // The most misses for two and for three stars, in a level of `chances` and `target` goals.
    static int MissesForTwo(int chances, int target) { return std::max(0, chances - target) / 2; }
    static int MissesForThree(int chances, int target) { return std::max(0, chances - target) / 6; }
    // The rule in one line, for such a level.
    static std::string RuleLine(int chances, int target);

    Image* StarImage[3] = {nullptr, nullptr, nullptr};  // the panel's three stars, left to right
    Text* RuleText = nullptr;
    AudioSource* Chime = nullptr;
    Confetti* Burst = nullptr;
    float firstDelay = 0.6f;  // seconds of the shown panel before the first star
    float step = 0.5f;        // seconds between stars

    void Start() override;
    void LateUpdate() override;
    void Update() override;

    // The level is complete: works out its stars, writes a new best to the store (the caller saves) and
    // starts the count-in. Returns whether the store was written.
    bool Award();

    // The stars a completion at this moment would earn (what Award gives, before it runs).
    int Earned() const;
    int stars() const { return stars_; }
    int shots() const { return shots_; }
    int shown() const { return shown_; }

private:
    GameManager* gm_ = nullptr;
    int chances_ = 0;              // the level's own chances at its start
    int target_ = 0;               // its goals to score
    int lastLeft_ = 0;             // the chances left when last seen
    int shots_ = 0;                // chances used so far
    int stars_ = 0;                // awarded, 0 until the level completes
    int shown_ = 0;                // counted in on the panel so far
    float clock_ = -1;             // seconds since the award, running while the count-in goes on
    float baseW_ = 0, baseH_ = 0;  // a star's size at rest
};

}  // namespace tb
