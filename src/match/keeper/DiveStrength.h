#pragma once
// How the keeper of each difficulty level dives, beyond the level table's fly distance and walking speed:
// the scene's dive clips are built from these figures. Levels 0 to 12 are the computer keepers, weakest
// first; 13 is the keeper a person walks in the duel.
namespace tb {

struct DiveStrength {
    // Seconds of the dive: the clone's state length, hence the keeper's reaction window (he dives when the
    // ball's time left has shrunk to it).
    float duration = 0.5f;
    // Time his body takes over the dive's motion, as a share of that window: above 1 he is still on his
    // way when the ball arrives at the end of the window, below 1 he is there early.
    float motion = 1.f;
    // How far the dive carries his hips, and with them his hands, toward the ball.
    float reach = 1.f;
};

DiveStrength DiveStrengthOf(int level);

}  // namespace tb
