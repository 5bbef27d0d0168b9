/*
 * Answers questions about what a scene draws: material colours by name, world boxes around meshes,
 * and the camera's mapping between world and screen. Renderers, trails, lines and cameras report
 * to DrawLists when their active state changes and leave it when destroyed; Camera::main searches
 * that camera list. The camera methods read the Screen size on each call, so their results follow
 * a resize.
 */
#include "platform/render/Render.h"

#include "platform/input/Input.h"
#include "platform/render/DrawLists.h"
#include "platform/render/Mesh.h"

namespace tb {

// "_Color" lives in the color member and other names in the map, the same split SetColor makes. An
// unset name gives opaque white and adds no entry.
Color Material::GetColor(const std::string& property) const {
    if (property == "_Color") return color;
    auto it = colors.find(property);
    return it == colors.end() ? Color{} : it->second;
}

void Material::SetColor(const std::string& property, const Color& c) {
    if (property == "_Color") color = c;
    else colors[property] = c;
}

bool Bounds::Contains(const Vector3& p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Renderer::~Renderer() { DrawLists::renderers().Leave(this); }
void Renderer::OnActiveAndEnabledChanged() { DrawLists::renderers().Follow(this); }
TrailRenderer::~TrailRenderer() { DrawLists::trails().Leave(this); }
void TrailRenderer::OnActiveAndEnabledChanged() { DrawLists::trails().Follow(this); }
LineRenderer::~LineRenderer() { DrawLists::lines().Leave(this); }
void LineRenderer::OnActiveAndEnabledChanged() { DrawLists::lines().Follow(this); }
Camera::~Camera() { DrawLists::cameras().Leave(this); }
void Camera::OnActiveAndEnabledChanged() { DrawLists::cameras().Follow(this); }

Bounds Renderer::bounds() const {
    Vector3 half = size * 0.5f, mid(0.f);
    if (mesh == MeshKind::Sphere) half = Vector3(size.x * 0.5f);
    if (mesh == MeshKind::Plane || mesh == MeshKind::Quad) half.y = 0;
    // size is not used for a custom mesh; its stored lo and hi count, which need not be centred on
    // the origin, hence mid. With no mesh the box shrinks to the object's position.
    if (mesh == MeshKind::Custom) {
        half = customMesh ? (customMesh->hi - customMesh->lo) * 0.5f : Vector3(0.f);
        mid = customMesh ? (customMesh->hi + customMesh->lo) * 0.5f : Vector3(0.f);
    }
    Matrix4 m = transform().LocalToWorld();
    Vector3 lo(1e30f), hi(-1e30f);
    // The bits of i choose the corner's signs: 5 is +x, -y, +z. All eight are transformed because
    // a rotation can make any of them the outermost; a unit cube turned 45 degrees about y reaches
    // 0.707 in x and z.
    for (int i = 0; i < 8; ++i) {
        Vector3 corner =
            mid + Vector3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        Vector3 w = Vector3(m * Vector4(corner, 1.f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    return Bounds{(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// Returns the first match in list order, or null when no listed camera has the tag, so callers
// must check.
Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    for (auto& e : DrawLists::cameras().entries())
        if (e.item->gameObject()->tag == "MainCamera") return e.item;
    return nullptr;
}

float Camera::aspect() const { return Screen::height > 0 ? static_cast<float>(Screen::width) / Screen::height : 1.f; }

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 local = glm::inverse(transform().rotation()) * (world - transform().position());
    float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
    if (orthographic) {
        float halfH = orthographicSize, halfW = orthographicSize * aspect();
        return Vector3((local.x / halfW + 1) * 0.5f * w, (local.y / halfH + 1) * 0.5f * h, local.z);
    }
    float t = std::tan(fieldOfView * 0.5f * Deg2Rad);
    // Keeps a point level with the camera from dividing by zero. A point behind it keeps its
    // negative z and comes out mirrored in x and y, so check z before using the pixel.
    if (std::fabs(local.z) < 1e-6f) local.z = 1e-6f;
    float nx = local.x / (local.z * t * aspect());
    // With a 90 degree field of view t is 1, so a point 5 up and 10 ahead gives 0.5, which is
    // pixel row 1440 of 1920.
    float ny = local.y / (local.z * t);
    return Vector3((nx + 1) * 0.5f * w, (ny + 1) * 0.5f * h, local.z);
}

// Undoes WorldToScreenPoint, ignoring screen.z. Both kinds of ray start on the near plane, but
// orthographic rays all run parallel to the camera's forward axis, and only their origins differ.
Ray Camera::ScreenPointToRay(const Vector3& screen) const {
    float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
    float nx = 2 * screen.x / w - 1, ny = 2 * screen.y / h - 1;
    Quaternion rot = transform().rotation();
    Ray r;
    if (orthographic) {
        Vector3 local(nx * orthographicSize * aspect(), ny * orthographicSize, nearClipPlane);
        r.origin = transform().position() + rot * local;
        r.direction = rot * Vector3(0, 0, 1);
        return r;
    }
    float t = std::tan(fieldOfView * 0.5f * Deg2Rad);
    Vector3 local(nx * t * aspect(), ny * t, 1.f);
    // local has z = 1, so multiplying by the near distance puts the origin exactly on that plane.
    // The direction is normalised separately.
    r.origin = transform().position() + rot * (local * nearClipPlane);
    r.direction = Normalized(rot * local);
    return r;
}

Matrix4 Camera::ViewMatrix() const {
    // Camera looks along its +z; GL looks along -z, so mirror z.
    Matrix4 world = glm::translate(Matrix4(1.f), transform().position()) * glm::mat4_cast(transform().rotation());
    // A point 10 ahead ends up at z = -10, which the projection expects. Negating one axis also
    // reverses the turning direction of triangles, which face culling has to allow for.
    Matrix4 flip = glm::scale(Matrix4(1.f), Vector3(1, 1, -1));
    return flip * glm::inverse(world);
}

Matrix4 Camera::ProjectionMatrix() const {
    if (orthographic) {
        float hh = orthographicSize, hw = orthographicSize * aspect();
        return glm::ortho(-hw, hw, -hh, hh, nearClipPlane, farClipPlane);
    }
    // glm takes the vertical angle in radians, hence the conversion.
    return glm::perspective(fieldOfView * Deg2Rad, aspect(), nearClipPlane, farClipPlane);
}

}  // namespace tb
