#pragma once
// Level content: chances, goal target, time limit, wall use, one ball spot and one hurdle set per goal.
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace tb {

struct HurdleData {
    enum class Type { Cone, Mannequin } type = Type::Cone;
    Vector2 pos{0.f};  // x, z on the pitch
    bool moves = false;
    Vector2 to{0.f};
    float speed = 0;
};

struct LevelData {
    int level = 0;
    int chances = 0;
    int target = 0;
    float time = 0;  // seconds; 0 = no limit
    bool wall = false;
    std::vector<Vector2> spots;                    // x, z per goal
    std::vector<std::vector<HurdleData>> hurdles;  // per goal
};

// The folder of the game's assets: $TOPBINS_ASSETS when set, else the one the build was made from.
std::string AssetsDir();

// Parses level data; false with `error` naming the file and the entry at fault.
bool ParseLevels(const std::string& text, const std::string& fileName, std::vector<LevelData>& out, std::string& error);
bool LoadLevels(const std::string& path, std::vector<LevelData>& out, std::string& error);

// The levels the scenes are built from (loaded once by the game host).
std::vector<LevelData>& GameLevels();

}  // namespace tb
