#pragma once
// What is drawn, as data: cameras, materials, textures, mesh renderers, trails. Everything on screen is described
// here by the scenes; the GL layer turns it into pixels and adds nothing of its own. Headless, it is only read by
// the game (bounds, colours) and the tests, and pictures described by a generator are never made.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/physics/Physics.h"

namespace tb {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// The pixels of a picture a scene describes: RGBA8, rows top to bottom.
struct TexturePixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Words set over a texture's picture with the interface's font (the advertising boards' names).
struct TextStamp {
    std::string text;
    int pixelSize = 40;
    Vector2 centre{0.f};  // in the picture's pixels, first row at the top
    Color color;
};

struct Texture {
    Texture() = default;
    Texture(std::string textureName) : name(std::move(textureName)) {}
    std::string name;  // resource path or generator name ("pitch", "net", ...); names a described picture too
    // A picture the scene describes instead of naming: made once, off the frame thread, the first time it is to
    // be drawn. The texture's name keys it, so two textures of one name share the first one's pixels.
    std::function<void(TexturePixels&)> generate;
    std::vector<TextStamp> stamps;
    enum class Wrap { ByName, Repeat, Clamp } wrap = Wrap::ByName;  // ByName: the game's tiled pictures repeat
    // A single-channel picture (its red channel), such as a distance map.
    bool singleChannel = false;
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
    // Further textures and vectors a shader reads by name.
    std::map<std::string, std::shared_ptr<Texture>> textures;
    std::map<std::string, Vector4> vectors;
    bool twoSided = false;  // both faces drawn (open shapes seen from either side)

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

enum class MeshKind { Box, Sphere, Cylinder, Capsule, Plane, Quad, Custom };
struct MeshData;

// Cameras, renderers, trails and interface elements are listed for drawing while active and enabled
// (platform/render/DrawLists.h).
class Renderer : public Component {
public:
    ~Renderer() override;
    MeshKind mesh = MeshKind::Box;
    Vector3 size{1.f};  // mesh extent in local units (box sides; sphere, cylinder and capsule use x as diameter)
    // MeshKind::Custom: the scene's own mesh, in local units (`size` is not applied).
    std::shared_ptr<const MeshData> customMesh;
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = false;
    // World axis-aligned box around the mesh.
    Bounds bounds() const;

protected:
    void OnActiveAndEnabledChanged() override;
};

class TrailRenderer : public Component {
public:
    ~TrailRenderer() override;
    float time = 1.f;  // seconds of path shown behind the object
    float width = 0.2f;
    Color color{1, 1, 1, 0.6f};

protected:
    void OnActiveAndEnabledChanged() override;
};

// A line through world points, drawn as a flat ribbon facing the camera. Dotted: only every other stretch
// between two points is drawn. The colour's alpha fades to `endAlpha` of itself along the line.
class LineRenderer : public Component {
public:
    ~LineRenderer() override;
    std::vector<Vector3> points;
    float width = 0.08f;
    Color color{1, 1, 1, 0.5f};
    float endAlpha = 1.f;
    bool dotted = false;

protected:
    void OnActiveAndEnabledChanged() override;
};

class Camera : public Component {
public:
    ~Camera() override;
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

protected:
    void OnActiveAndEnabledChanged() override;
};

}  // namespace tb
