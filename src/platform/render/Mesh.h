#pragma once
// Meshes as data: the renderer's primitive kinds, built on the CPU, and the scenes' own meshes (MeshKind::Custom).
// Unit sizes for the primitives: the renderer scales them by Renderer::size (box sides; sphere diameter; cylinder
// and capsule diameter x, height y; plane x by z; quad x by y).
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Render.h"

namespace tb {

struct Vertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;  // triangles
    // Local axis-aligned box around the vertices; kept by FinishBounds once the vertices are in.
    Vector3 lo{0.f}, hi{0.f};
    void FinishBounds();
};

// A box of side 1 centred on the origin; each face has uv 0..1.
MeshData MakeBox();
// A sphere of diameter 1; uv is longitude (0..1 around y) and latitude (0 at the bottom).
MeshData MakeSphere(int slices = 32, int stacks = 16);
// A cylinder of diameter 1 and height 1 along y, with caps.
MeshData MakeCylinder(int slices = 24);
// A capsule of diameter 1 and total height `height` (at least 1) along y; not to be scaled non-uniformly.
MeshData MakeCapsule(float height, int slices = 20, int stacks = 8);
// A plane of 1 x 1 in x and z facing +y.
MeshData MakePlane();
// A quad of 1 x 1 in x and y facing -z (towards a camera looking along +z).
MeshData MakeQuad();

MeshData MakeMesh(MeshKind kind);

}  // namespace tb
