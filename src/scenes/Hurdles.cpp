// The hurdles of one goal: cones (small) and training mannequins (player-sized), tagged "Obstacle".
#include "match/level/ToAndFroMotion.h"
#include "scenes/LevelData.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace tb {

void BuildHurdleSet(Engine& e, GameObject* set, const std::vector<HurdleData>& hurdles) {
    using namespace kit;
    // Both materials are made on the first call and shared by the hurdles of every later set, so
    // changing one recolours them all.
    static auto coneMat = MakeMaterial("Cone", {1, 0.45f, 0.05f, 1});
    static auto manMat = MakeMaterial("Mannequin", {0.95f, 0.8f, 0.1f, 1});
    // One count serves both kinds: a cone, a mannequin and a cone become Cone0, Mannequin1 and
    // Cone2.
    int n = 0;
    for (const HurdleData& h : hurdles) {
        const bool cone = h.type == HurdleData::Type::Cone;
        const float height = cone ? 0.45f : 1.85f;
        const float radius = cone ? 0.16f : 0.25f;
        // The data's y is depth, so it goes to z; a mannequin's centre at 0.925 puts its foot at
        // the set's zero height.
        GameObject* go =
            Cylinder(e, set, (cone ? "Cone" : "Mannequin") + std::to_string(n++), Vector3(h.pos.x, height / 2, h.pos.y),
                     radius, height, cone ? coneMat : manMat, true, "Obstacle");
        go->GetComponent<CylinderCollider>()->material = PhysicsMaterial{0.5f, 0.3f, 0.f};
        if (h.moves) {
            auto* m = go->AddComponent<ToAndFroMotion>();
            m->Pos1 = go->transform.localPosition();
            // Built like the start, in the set's local space and at the same height, so the path
            // stays level.
            m->Pos2 = Vector3(h.to.x, height / 2, h.to.y);
            m->speed = h.speed;
            m->MoveRight = true;
        }
    }
}

}  // namespace tb
