#pragma once
// Small helpers the scene builders share: primitives with a renderer, a collider and a material.
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"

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

// UI: a panel (an object whose activation goes to the trace), a text and a button.
GameObject* Panel(Engine& e, GameObject* parent, const std::string& name, bool active = true);
Text* Label(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect, const std::string& text,
            float fontSize = 56);
Button* MakeButton(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect,
                   const std::string& caption, std::function<void()> onClick);
// Every UI element under `root` at drawing layer `order` (texts just above their buttons and boxes).
void Layer(GameObject* root, int order);
// A panel's backdrop over the whole screen: it dims what lies under the panel and takes every press meant for
// it, so nothing under an open panel sees the pointer; `Layer` puts it under the panel's contents.
Image* Cover(Engine& e, GameObject* panel, const std::string& name, Color color = Color{0, 0, 0, 0.55f});

}  // namespace tb::kit
