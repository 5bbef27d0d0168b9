/*
 * Builds the simple shapes of the scenes, each as one object with a renderer and, for boxes and
 * cylinders, an optional collider. Each shape goes through Make for its name, place and tag, then
 * sets its dimensions on the renderer and collider and leaves the transform's scale alone. Bar is
 * a Cylinder turned on its side.
 */
#include "scenes/SceneKit.h"

namespace tb::kit {

// Each call makes a new material. Shapes that should change colour together must be given the same
// pointer. An empty texture name leaves the material without a picture set here.
std::shared_ptr<Material> MakeMaterial(const std::string& name, Color c, const std::string& shader,
                                       const std::string& texture) {
    auto m = std::make_shared<Material>(shader, c);
    m->name = name;
    if (!texture.empty()) m->mainTexture = std::make_shared<Texture>(Texture{texture});
    return m;
}

// `pos` is local to `parent`, so a shape moves along with it.
static GameObject* Make(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos,
                        const std::string& tag) {
    GameObject* go = e.CreateObject(name, parent);
    go->transform.SetLocalPosition(pos);
    go->tag = tag;
    return go;
}

GameObject* Box(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, const Vector3& size,
                std::shared_ptr<Material> mat, bool collide, const std::string& tag) {
    GameObject* go = Make(e, parent, name, pos, tag);
    auto* r = go->AddComponent<Renderer>();
    r->mesh = MeshKind::Box;
    r->size = size;
    r->sharedMaterial = std::move(mat);
    if (collide) go->AddComponent<BoxCollider>()->size = size;
    return go;
}

GameObject* Cylinder(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, float radius,
                     float height, std::shared_ptr<Material> mat, bool collide, const std::string& tag) {
    GameObject* go = Make(e, parent, name, pos, tag);
    auto* r = go->AddComponent<Renderer>();
    r->mesh = MeshKind::Cylinder;
    // The renderer takes full widths and the collider a radius: 0.06 gives a mesh 0.12 across.
    r->size = Vector3(radius * 2, height, radius * 2);
    r->sharedMaterial = std::move(mat);
    if (collide) {
        auto* c = go->AddComponent<CylinderCollider>();
        c->radius = radius;
        c->height = height;
    }
    return go;
}

GameObject* Bar(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, float radius, float length,
                std::shared_ptr<Material> mat, bool collide, const std::string& tag) {
    GameObject* go = Cylinder(e, parent, name, pos, radius, length, std::move(mat), collide, tag);
    // A quarter turn about z lays the cylinder's y axis along x, so `length` is passed as its
    // height. The collider sits on the same object and turns with the mesh.
    go->transform.SetLocalRotation(EulerDegrees(Vector3(0, 0, 90)));
    return go;
}

GameObject* Quad(Engine& e, GameObject* parent, const std::string& name, const Vector3& pos, const Vector2& size,
                 std::shared_ptr<Material> mat, bool upright) {
    GameObject* go = Make(e, parent, name, pos, "Untagged");
    auto* r = go->AddComponent<Renderer>();
    r->mesh = MeshKind::Plane;
    // The plane lies in x and z, so size.y becomes its depth. The upright turn of -90 about x
    // swings that depth to vertical, making size.y the height.
    r->size = Vector3(size.x, 0, size.y);
    r->sharedMaterial = std::move(mat);
    if (upright) go->transform.SetLocalRotation(EulerDegrees(Vector3(-90, 0, 0)));
    return go;
}

}  // namespace tb::kit
