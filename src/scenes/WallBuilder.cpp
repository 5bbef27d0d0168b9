// The set-piece content of the match scenes: the computer shooter on the ball and the defensive wall with
// its pool of wall players.
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/MyMultiSelection.h"
#include "match/setpiece/Wall.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace tb {

namespace {
constexpr int kWallPlayers = 6;      // the largest wall
constexpr float kShoulders = 0.46f;  // a little under the 0.5 spacing of the wall
constexpr float kHeight = 1.82f;
constexpr float kChest = 0.28f;
}  // namespace

Kick* AddComputerShooter(GameObject* ball) {
    ball->AddComponent<MyMultiSelection>();
    auto* ai = ball->AddComponent<AI_Kicking>();
    // Close in (|z| 16.5) a shot aimed near a post may curve outward by a third of the full offset; from 32
    // on, by all of it.
    ai->_animationCurve = AnimationCurve::EaseInOut(0.f, 0.3f, 1.f, 1.f);
    return ai;
}

Wall* BuildWall(Engine& e) {
    using namespace kit;
    GameObject* root = e.CreateObject("Wall");
    auto* wall = root->AddComponent<Wall>();
    if (GameObject* goal = e.Find("Goal")) {
        wall->_poleLeft = goal->FindChild("PoleLeft");
        wall->_poleRight = goal->FindChild("PoleRight");
    }
    for (int i = 0; i < kWallPlayers; ++i) {
        // Materials 0 and 1: the shirt numbers on the front and the back; 2: the uniform.
        WallRenderer look;
        look.materials = {MakeMaterial("WallNumberFront", {1, 1, 1, 1}, "Transparent/Diffuse"),
                          MakeMaterial("WallNumberBack", {1, 1, 1, 1}, "Transparent/Diffuse"),
                          MakeMaterial("WallKit", {0.78f, 0.1f, 0.12f, 1}, "Diffuse")};
        GameObject* player = e.CreateObject("WallPlayer" + std::to_string(i), root);
        player->tag = "Wall";
        player->transform.SetLocalPosition(Vector3(-1.5f + 0.5f * static_cast<float>(i), 0, -11));
        auto* body = player->AddComponent<BoxCollider>();
        body->size = Vector3(kShoulders, kHeight, kChest);
        body->center = Vector3(0, kHeight / 2, 0);
        body->material = PhysicsMaterial{0.5f, 0.35f, 0.f};
        const auto& kitMat = look.materials[2];
        auto part = [&](GameObject* go) { look.parts.push_back(go->GetComponent<Renderer>()); };
        part(Box(e, player, "Legs", Vector3(0, 0.26f, 0), Vector3(0.34f, 0.52f, 0.2f), kitMat, false));
        part(Box(e, player, "Shorts", Vector3(0, 0.66f, 0), Vector3(0.42f, 0.3f, 0.24f), kitMat, false));
        part(Box(e, player, "Shirt", Vector3(0, 1.16f, 0), Vector3(kShoulders, 0.7f, 0.26f), kitMat, false));
        GameObject* head = Box(e, player, "Head", Vector3(0, 1.66f, 0), Vector3(0.22f), kitMat, false);
        head->GetComponent<Renderer>()->mesh = MeshKind::Sphere;
        part(head);
        // The numbers: patches on the chest, facing the ball, and on the back, facing the goal.
        part(Quad(e, player, "NumberFront", Vector3(0, 1.18f, -0.135f), Vector2(0.2f, 0.26f), look.materials[0], true));
        GameObject* back =
            Quad(e, player, "NumberBack", Vector3(0, 1.18f, 0.135f), Vector2(0.2f, 0.26f), look.materials[1], true);
        back->transform.SetLocalRotation(EulerDegrees(Vector3(90, 0, 0)));
        part(back);
        wall->_bodiesEditor.push_back(player);
        wall->_renderers.push_back(std::move(look));
    }
    return wall;
}

}  // namespace tb
