#pragma once
// Small helpers the scene builders share: primitives with a renderer, a collider and a material. The
// interface is built with platform/ui/UiKit.h.
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"

namespace tb::kit {

// Surfaces of the pitch and the ball: a football on grass bounces to about a third of its drop height and
// rolls about 40 units from 8 units a second.
inline PhysicsMaterial GrassSurface() { return PhysicsMaterial{0.6f, 0.75f, 0.005f}; }
inline PhysicsMaterial BallSurface() { return PhysicsMaterial{0.6f, 0.75f, 0.005f}; }
constexpr float kBallMass = 0.43f;
constexpr float kBallRadius = 0.11f;
constexpr float kBallAngularDrag = 0.05f;

std::shared_ptr<Material> MakeMaterial(const std::string& name, Color c, const std::string& shader = "Diffuse",
                                       const std::string& texture = "");

// A box with renderer (and a box collider when `collide`).
GameObject* Box(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, const Vector3& size,
                std::shared_ptr<Material> mat, bool collide, const std::string& tag = "Untagged");
// A vertical cylinder (a post, a cone's body).
GameObject* Cylinder(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, float radius,
                     float height, std::shared_ptr<Material> mat, bool collide, const std::string& tag = "Untagged");
// A cylinder lying along x (the crossbar).
GameObject* Bar(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, float radius, float length,
                std::shared_ptr<Material> mat, bool collide, const std::string& tag = "Untagged");
// A flat quad facing +y (markings, shadows, icons lying on the pitch) or, with `upright`, facing -z.
GameObject* Quad(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, const Vector2& size,
                 std::shared_ptr<Material> mat, bool upright = false);

}  // namespace tb::kit
