#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Render.h"

namespace tb {

class Kick;
class GoalDetermine;
class Material;
class Wall;

// Registers every scene of the game with its builder, in build order.
void RegisterScenes(Engine& engine);

void BuildKickScene(Engine& engine);
// The duel between the player and the computer shooter.
void BuildDuelScene(Engine& engine);
// The tuning workshop ("Workshop"): sliders, the replay panel and the two demonstrations.
void BuildWorkshopScene(Engine& engine);

// Pieces the match scenes share. The goal (named "Goal", with "PoleLeft" and "PoleRight"):
class CameraManager;
class CameraSwitching;

struct GoalParts {
    GoalDetermine* judge;
    std::shared_ptr<Material> netMaterial;
};
GoalParts BuildGoal(Engine& engine);
// Everything a match scene plays on: pitch, goal, ball with its shot controller, shadow, trail and
// crossing markers, the two cameras with their manager and switch, the keeper, the wall and slow motion.
struct MatchRig {
    GameObject* pitch = nullptr;
    GoalParts goal{};
    GameObject* ball = nullptr;
    Kick* kick = nullptr;
    CameraManager* cameras = nullptr;
    CameraSwitching* switching = nullptr;
    GameObject* keeper = nullptr;
};
MatchRig BuildMatchRig(Engine& engine, Vector2 firstSpot);
// The pitch's material: grass with its mowing stripes (a picture name).
std::shared_ptr<Material> PitchMaterial(const std::string& name, Color color, const std::string& grass);
// Distance in metres of a ground point to the nearest of the pitch's markings.
float PitchMarkingDistance(float x, float z);
// The markings lying on the pitch, as see-through meshes ("PitchMarkings", its halves and spots as children).
GameObject* BuildPitchMarkings(Engine& engine);
// The top face of a pitch slab of `size`, as a grid.
struct MeshData;
MeshData PitchSurface(const Vector3& size);
// The stands, their walls and rims and the advertising boards around the pitch (named "Stadium").
GameObject* BuildStadium(Engine& engine);
// The ball's shot controller: the computer shooter (an AI_Kicking) with the holder of its path markers.
Kick* AddComputerShooter(GameObject* ball);
// The defensive wall and its pool of six wall players, between the ball and the goal built before it.
Wall* BuildWall(Engine& engine);
// The start-up scene, "MainMenu", "SelectLevel" and "Loading", in that order.
void RegisterShellScenes(Engine& engine);
// The hurdles of one goal (cones and mannequins, tagged "Obstacle") under `set`.
struct HurdleData;
void BuildHurdleSet(Engine& engine, GameObject* set, const std::vector<HurdleData>& hurdles);
// The daily challenge ("Daily"): ten kicks made from the date.
void BuildDailyScene(Engine& engine);
// The single-instance companions every scene relies on (see ShellScenes.cpp).
void BuildCompanions(Engine& engine, bool withPopUpsAndAds = true);
// The sound and music switches ("SoundButton", "MusicButton") side by side, centred at height `y`.
void BuildAudioSwitches(Engine& engine, GameObject* parent, float y, float xSound = 380, float xMusic = 700,
                        float width = 300);

}  // namespace tb
