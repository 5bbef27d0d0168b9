#pragma once
// The shot guide: while the player can still bend a shot, a faint dotted line in the world shows the course the
// ball now takes if the finger stops moving, stepped ahead from the ball's state of this frame by the ball's own
// flight rule (BallFlight) up to the goal line. It reads the ball and never writes it, so a game plays the same
// with the guide on or off.
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Render.h"

namespace tb {

class Kick;

class ShotGuide : public Component {
public:
    static inline ShotGuide* share = nullptr;

    struct Course {
        std::vector<Vector3> points;  // the ball's centre now and after each physics step, to where it ends
        bool crossesLine = false;     // the course reaches the goal line in the air
        Vector3 crossing{0.f};        // where the ball's centre meets the goal line (the course's last point)
    };
    // The course of the ball under `kick` from its state now, to the goal line, the ground or `maxSeconds`.
    static Course Predict(const Kick& kick, float maxSeconds = 3.f);

    LineRenderer* line = nullptr;  // where the course is drawn
    bool on = false;               // the guide shows in this level
    float pointSpacing = 0.4f;     // metres between the drawn points: dots of that length with gaps as long
    float clearOfBall = 0.6f;      // the line starts this far ahead of the ball, which it does not cover

    // Turns the guide on or off and keeps the choice in the store.
    void Switch(bool value);
    // The guide is drawn now: a player's shot is in the air and can still be bent.
    bool showing() const;
    const Course& course() const { return course_; }

    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    Course course_;
};

}  // namespace tb
