/*
 * Builds the primitive shapes as vertex and index lists on the CPU and works out the box around a
 * finished mesh. Flat faces go through AddQuad, while the round shapes lay out rings of vertices
 * and stitch neighbouring rings into triangles. Indices are 16-bit, so a mesh can address at most
 * 65,536 vertices. The builders leave lo and hi at zero; FinishBounds has to run after the last
 * vertex is in.
 */
#include "platform/render/Mesh.h"

namespace tb {

namespace {
constexpr float kPi = 3.14159265358979f;

// u and v are the full edge vectors, and n is stored as given. Each quad gets four vertices of its
// own, so faces that meet at an edge keep separate normals and uv.
void AddQuad(MeshData& m, Vector3 c, Vector3 u, Vector3 v, Vector3 n) {
    // Corners c +- u/2 +- v/2, wound counter-clockwise seen from the normal's side.
    auto base = static_cast<uint16_t>(m.vertices.size());
    m.vertices.push_back({c - u * 0.5f - v * 0.5f, n, {0, 0}});
    m.vertices.push_back({c + u * 0.5f - v * 0.5f, n, {1, 0}});
    m.vertices.push_back({c + u * 0.5f + v * 0.5f, n, {1, 1}});
    m.vertices.push_back({c - u * 0.5f + v * 0.5f, n, {0, 1}});
    // The index order is picked from the sign of u x v against n, so a caller may pass an edge
    // pair of either handedness. MakePlane passes x and z, whose cross product is -y against a +y
    // normal, and so takes the second order.
    if (glm::dot(glm::cross(u, v), n) >= 0) {
        m.indices.insert(m.indices.end(),
                         {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    } else {
        m.indices.insert(m.indices.end(),
                         {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3), uint16_t(base + 2)});
    }
}
}  // namespace

void MeshData::FinishBounds() {
    // The huge starting values lose to the first vertex on each axis. An empty mesh gets a zero
    // box instead, since the loop would leave lo above hi.
    lo = Vector3(vertices.empty() ? 0.f : 1e30f);
    hi = Vector3(vertices.empty() ? 0.f : -1e30f);
    for (const Vertex& v : vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
}

MeshData MakeBox() {
    MeshData m;
    const Vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    AddQuad(m, X * 0.5f, -Z, Y, X);
    AddQuad(m, -X * 0.5f, Z, Y, -X);
    AddQuad(m, Y * 0.5f, X, -Z, Y);
    AddQuad(m, -Y * 0.5f, X, Z, -Y);
    AddQuad(m, Z * 0.5f, X, Y, Z);
    AddQuad(m, -Z * 0.5f, -X, Y, -Z);
    return m;
}

// The rings run from the bottom pole up, slices + 1 vertices each. The last vertex of a ring
// repeats the first one's position with u = 1 instead of 0, so the texture does not run backwards
// across the seam. The defaults give 17 x 33 = 561 vertices.
MeshData MakeSphere(int slices, int stacks) {
    MeshData m;
    for (int i = 0; i <= stacks; ++i) {
        float v = static_cast<float>(i) / stacks;
        float phi = v * kPi;  // 0 at the bottom
        for (int j = 0; j <= slices; ++j) {
            float u = static_cast<float>(j) / slices;
            float th = u * 2 * kPi;
            Vector3 n(-std::sin(phi) * std::sin(th), -std::cos(phi), -std::sin(phi) * std::cos(th));
            m.vertices.push_back({n * 0.5f, n, {u, v}});
        }
    }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // a is a vertex on ring i and b the one directly above it on the next ring. At the
            // poles a whole ring shares one point, so one triangle of each cell there has no area.
            auto a = static_cast<uint16_t>(i * (slices + 1) + j), b = static_cast<uint16_t>(a + slices + 1);
            m.indices.insert(m.indices.end(), {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b});
        }
    // Fix winding so that triangles face outward.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        auto& A = m.vertices[m.indices[t]].position;
        auto& B = m.vertices[m.indices[t + 1]].position;
        auto& C = m.vertices[m.indices[t + 2]].position;
        // The sphere is centred on the origin, so the sum of the corners points outward; a normal
        // against it means the triangle is wound inward, and swapping two corners turns it round.
        Vector3 n = glm::cross(B - A, C - A);
        if (glm::dot(n, A + B + C) < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
    return m;
}

MeshData MakeCylinder(int slices) {
    MeshData m;
    for (int j = 0; j <= slices; ++j) {
        float u = static_cast<float>(j) / slices;
        float th = u * 2 * kPi;
        Vector3 n(std::sin(th), 0, std::cos(th));
        // Bottom and top vertices alternate: column j has its bottom at index 2j and its top at 2j
        // + 1. Column 3 is 6 and 7, and its wall cell joins them to 8 and 9.
        m.vertices.push_back({n * 0.5f + Vector3(0, -0.5f, 0), n, {u, 0}});
        m.vertices.push_back({n * 0.5f + Vector3(0, 0.5f, 0), n, {u, 1}});
    }
    for (int j = 0; j < slices; ++j) {
        auto a = static_cast<uint16_t>(2 * j);
        m.indices.insert(m.indices.end(),
                         {a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3)});
    }
    for (int cap = -1; cap <= 1; cap += 2) {
        // Taken before the centre vertex is pushed, so it is that vertex's own index; the rim
        // follows at centre + 1. The caps repeat the rim positions because their normals point
        // along y, not outward as on the wall.
        auto centre = static_cast<uint16_t>(m.vertices.size());
        Vector3 n(0, static_cast<float>(cap), 0);
        m.vertices.push_back({n * 0.5f, n, {0.5f, 0.5f}});
        for (int j = 0; j <= slices; ++j) {
            float th = static_cast<float>(j) / slices * 2 * kPi;
            Vector3 p(std::sin(th) * 0.5f, cap * 0.5f, std::cos(th) * 0.5f);
            m.vertices.push_back({p, n, {0.5f + p.x, 0.5f + p.z}});
        }
        for (int j = 0; j < slices; ++j) {
            auto a = static_cast<uint16_t>(centre + 1 + j);
            // The rim runs the same way round on both caps, so the bottom one needs the reverse
            // order to face down.
            if (cap > 0) m.indices.insert(m.indices.end(), {centre, a, uint16_t(a + 1)});
            else m.indices.insert(m.indices.end(), {centre, uint16_t(a + 1), a});
        }
    }
    return m;
}

MeshData MakeCapsule(float height, int slices, int stacks) {
    MeshData m;
    const float r = 0.5f;
    // Half the length of the straight wall, without the round ends: height 2 gives 0.5. A height
    // under 1 is held at 0, leaving just the two hemispheres.
    const float half = std::max(0.f, height * 0.5f - r);
    // Rings from bottom pole to top pole: lower hemisphere, then upper hemisphere shifted up.
    int rings = 2 * stacks + 2;
    for (int i = 0; i < rings; ++i) {
        bool upper = i > stacks;
        // The equator is made twice. With 8 stacks, rings 8 and 9 both get k = 8, one at y = -half
        // and the other at +half, and the band between them is the straight wall. Without the
        // repeat the upper half would skip its equator.
        int k = upper ? i - 1 : i;  // 0..2*stacks along the latitude
        float phi = static_cast<float>(k) / (2 * stacks) * kPi;
        float y = -std::cos(phi) * r + (upper ? half : -half);
        float rr = std::sin(phi) * r;
        for (int j = 0; j <= slices; ++j) {
            float u = static_cast<float>(j) / slices, th = u * 2 * kPi;
            Vector3 n(std::sin(phi) * std::sin(th), -std::cos(phi), std::sin(phi) * std::cos(th));
            Vector3 p(rr * std::sin(th), y, rr * std::cos(th));
            // v follows the height, not the latitude: for height 2 the wall covers 0.25 to 0.75.
            // The lower limit on the divisor avoids dividing by zero.
            m.vertices.push_back({p, n, {u, (y + height * 0.5f) / std::max(height, 1e-3f)}});
        }
    }
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < slices; ++j) {
            auto a = static_cast<uint16_t>(i * (slices + 1) + j), b = static_cast<uint16_t>(a + slices + 1);
            m.indices.insert(m.indices.end(), {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b});
        }
    return m;
}

MeshData MakePlane() {
    MeshData m;
    // u runs with +x and v with +z: stood upright facing -z, the picture reads the right way up.
    AddQuad(m, Vector3(0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
    return m;
}

MeshData MakeQuad() {
    MeshData m;
    AddQuad(m, Vector3(0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    return m;
}

MeshData MakeMesh(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box: return MakeBox();
        case MeshKind::Sphere: return MakeSphere();
        case MeshKind::Cylinder: return MakeCylinder();
        case MeshKind::Capsule: return MakeCapsule(2.f);
        case MeshKind::Plane: return MakePlane();
        case MeshKind::Quad: return MakeQuad();
        case MeshKind::Custom: break;
    }
    // Custom has no shape to build here, so it, like a value outside the enum, yields a box rather
    // than an empty mesh.
    return MakeBox();
}

}  // namespace tb
