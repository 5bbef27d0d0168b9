#pragma once
// The defensive wall: a pool of wall players of which two to six, by the angle between the ball and the goal,
// stand side by side on the line from the ball to the near post, 11 units in front of the ball; they turn
// see-through in the view from behind the goal.
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Render.h"

namespace tb {

// A wall player's drawing: the renderers of its figure and the materials they draw with, at least three:
// 0 and 1 carry the shirt numbers, 2 the uniform. (The engine's renderer draws one material, so a figure is
// made of parts that share these.)
struct WallRenderer {
    std::vector<Renderer*> parts;
    std::vector<std::shared_ptr<Material>> materials;
};

class Wall : public Component {
public:
    static inline Wall* share = nullptr;

    std::vector<GameObject*> _bodiesEditor;  // the pool: players not standing in the wall
    std::vector<GameObject*> _bodies;        // the players in the wall, in placement order
    GameObject* _poleLeft = nullptr;
    GameObject* _poleRight = nullptr;
    bool _isWall = false;
    std::vector<WallRenderer> _renderers;  // one per wall player
    float _halfWidth = 0.23f;              // half a wall player's width, for the goal he hides

    void Awake() override;
    void OnDestroy() override;

    bool IsWall() const { return _isWall; }
    void SetIsWall(bool value);
    void SetActiveWall(bool active);
    void OnToggle_Wall(bool val) { SetActiveWall(val); }
    void setWall(const Vector3& ballPosition);
    void setWallAlpha(bool isFront);

    // The heading in degrees from the ball to the goal centre, measured from +z toward +x (0 straight ahead,
    // positive for a ball on the -x side).
    static float Heading(const Vector3& ballPosition);
    // The number of players for a heading.
    static int PlayersFor(float angle);
    // Where the wall for a ball at `ballPosition` stands: the point where the line from the ball to the near
    // post crosses the plane 11 units in front of the ball (y 0; the origin when that line has no depth).
    Vector3 LinePoint(const Vector3& ballPosition) const;
    // The x on the goal line up to which the wall for a ball at `ballPosition` hides the goal from the ball:
    // its edge away from the near post (a ball's radius wider), seen from the ball. The keeper stands to
    // cover the rest of the mouth.
    float ShadowEdge(const Vector3& ballPosition) const;
};

}  // namespace tb
