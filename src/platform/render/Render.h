#pragma once
// What is drawn, as data: cameras, materials, mesh renderers, trails. The GL layer draws it; headless, it is
// only read by the game (bounds, colours) and the tests.
#include <map>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/physics/Physics.h"

namespace tb {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

struct Texture {
    std::string name;  // resource path or generator name ("pitch", "net", ...)
};

class Material {
public:
    Material() = default;
    Material(std::string shaderName, Color c) : shader(std::move(shaderName)), color(c) {}
    std::string name;
    std::string shader = "Diffuse";  // "Diffuse", "Transparent/Diffuse", "Unlit", ...
    Color color;
    std::shared_ptr<Texture> mainTexture;
    std::map<std::string, Color> colors;  // named colour properties such as "_TintColor"

    Color GetColor(const std::string& property) const;
    void SetColor(const std::string& property, const Color& c);
};

struct Bounds {
    Vector3 center{0.f};
    Vector3 extents{0.f};
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    // Inclusive on every face.
    bool Contains(const Vector3& p) const;
};

enum class MeshKind { Box, Sphere, Cylinder, Capsule, Plane, Quad };

class Renderer : public Component {
public:
    MeshKind mesh = MeshKind::Box;
    Vector3 size{1.f};  // mesh extent in local units (box sides; sphere, cylinder and capsule use x as diameter)
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = false;
    // World axis-aligned box around the mesh.
    Bounds bounds() const;
};

class TrailRenderer : public Component {
public:
    float time = 1.f;  // seconds of path shown behind the object
    float width = 0.2f;
    Color color{1, 1, 1, 0.6f};
};

class Camera : public Component {
public:
    float fieldOfView = 60.f;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5.f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    int depth = 0;  // drawing order when several cameras are active

    static Camera* main();  // the active camera tagged "MainCamera"

    float aspect() const;
    // Pixels, origin bottom-left; z = distance in front of the camera.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Ray ScreenPointToRay(const Vector3& screen) const;
    Matrix4 ViewMatrix() const;
    Matrix4 ProjectionMatrix() const;
};

}  // namespace tb
