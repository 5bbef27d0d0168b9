// The ground the match scenes play on: the pitch with its markings and mowing stripes, and the stadium around it
// (four stands full of supporters, their walls and rims, the advertising boards). All of it is ordinary scene
// content: meshes, materials and described pictures that the renderer draws like anything else.
#include <algorithm>
#include <cmath>

#include "platform/render/Mesh.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace tb {

namespace {

// A full-size pitch (105 x 68) whose goal line is z = 0, the goal centred on x = 0.
constexpr float kHalfWidth = 34.f, kLength = 105.f;

// The markings, each a shape on the ground with its distance function and the box it lies in.
struct Marking {
    float x0, z0, x1, z1;
    float (*distance)(float x, float z);
};

float Seg(float px, float pz, float ax, float az, float bx, float bz) {
    float dx = bx - ax, dz = bz - az;
    float h = std::clamp(((px - ax) * dx + (pz - az) * dz) / (dx * dx + dz * dz), 0.f, 1.f);
    float ex = px - ax - dx * h, ez = pz - az - dz * h;
    return std::sqrt(ex * ex + ez * ez);
}
float Circle(float px, float pz, float cx, float cz, float r) {
    return std::fabs(std::sqrt((px - cx) * (px - cx) + (pz - cz) * (pz - cz)) - r);
}

constexpr float kHw = kHalfWidth, kLen = kLength;
constexpr float kBoxHalf = 20.16f, kBoxDepth = 16.5f, kAreaHalf = 9.16f, kAreaDepth = 5.5f;

const Marking kMarkings[] = {
    {-kHw, 0, kHw, 0, [](float x, float z) { return Seg(x, z, -kHw, 0, kHw, 0); }},            // goal line
    {-kHw, -kLen, -kHw, 0, [](float x, float z) { return Seg(x, z, -kHw, 0, -kHw, -kLen); }},  // touchlines
    {kHw, -kLen, kHw, 0, [](float x, float z) { return Seg(x, z, kHw, 0, kHw, -kLen); }},
    {-kHw, -kLen / 2, kHw, -kLen / 2,
     [](float x, float z) { return Seg(x, z, -kHw, -kLen / 2, kHw, -kLen / 2); }},  // halfway line
    {-9.15f, -kLen / 2 - 9.15f, 9.15f, -kLen / 2 + 9.15f,
     [](float x, float z) { return Circle(x, z, 0, -kLen / 2, 9.15f); }},
    {-0.15f, -kLen / 2 - 0.15f, 0.15f, -kLen / 2 + 0.15f,  // centre spot
     [](float x, float z) { return std::sqrt(x * x + (z + kLen / 2) * (z + kLen / 2)) - 0.15f < 0 ? 0.f : 1e9f; }},
    {-kBoxHalf, -kBoxDepth, -kBoxHalf, 0,
     [](float x, float z) { return Seg(x, z, -kBoxHalf, 0, -kBoxHalf, -kBoxDepth); }},  // penalty box
    {kBoxHalf, -kBoxDepth, kBoxHalf, 0, [](float x, float z) { return Seg(x, z, kBoxHalf, 0, kBoxHalf, -kBoxDepth); }},
    {-kBoxHalf, -kBoxDepth, kBoxHalf, -kBoxDepth,
     [](float x, float z) { return Seg(x, z, -kBoxHalf, -kBoxDepth, kBoxHalf, -kBoxDepth); }},
    {-kAreaHalf, -kAreaDepth, -kAreaHalf, 0,
     [](float x, float z) { return Seg(x, z, -kAreaHalf, 0, -kAreaHalf, -kAreaDepth); }},  // goal area
    {kAreaHalf, -kAreaDepth, kAreaHalf, 0,
     [](float x, float z) { return Seg(x, z, kAreaHalf, 0, kAreaHalf, -kAreaDepth); }},
    {-kAreaHalf, -kAreaDepth, kAreaHalf, -kAreaDepth,
     [](float x, float z) { return Seg(x, z, -kAreaHalf, -kAreaDepth, kAreaHalf, -kAreaDepth); }},
    {-0.16f, -11.16f, 0.16f, -10.84f,
     [](float x, float z) { return std::max(0.f, std::sqrt(x * x + (z + 11) * (z + 11)) - 0.16f); }},  // penalty spot
    {-9.15f, -20.15f, 9.15f, -1.85f,  // the arc outside the box
     [](float x, float z) { return z < -kBoxDepth ? Circle(x, z, 0, -11, 9.15f) : 1e9f; }},
    {-kHw - 1, -1, -kHw + 1, 1,
     [](float x, float z) { return z < 0 && -x < kHw ? Circle(x, z, -kHw, 0, 1.f) : 1e9f; }},  // corner arcs
    {kHw - 1, -1, kHw + 1, 1, [](float x, float z) { return z < 0 && x < kHw ? Circle(x, z, kHw, 0, 1.f) : 1e9f; }},
};

// The markings are drawn as flat ribbons lying just above the grass, a metre wide with the 12 cm line across
// their middle in their picture (the picture's mip levels thin a far line into a faint one, as a painted line
// looks from afar; the metre keeps a line seen nearly edge-on a pixel or two tall), and the spots as small
// squares with a disc. Only those pixels pay for the markings: the grass under them is one texture read.
constexpr float kRibbonHalf = 0.5f, kLineHalf = 0.06f, kLift = 0.01f;
constexpr int kLineTexels = 64;
// A spot's square is four times the disc's radius across, its disc a quarter of the picture's width in radius.
constexpr int kSpotTexels = 64;

// The part of the texel span [a, b] (metres across a line) that the line covers.
float Covered(float a, float b, float half) { return std::max(0.f, std::min(b, half) - std::max(a, -half)) / (b - a); }

void MakeLineProfile(TexturePixels& p) {
    p.width = kLineTexels;
    p.height = 4;
    p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 255);
    for (int i = 0; i < kLineTexels; ++i) {
        const float a = (static_cast<float>(i) / kLineTexels - 0.5f) * 2 * kRibbonHalf,
                    b = (static_cast<float>(i + 1) / kLineTexels - 0.5f) * 2 * kRibbonHalf;
        const auto alpha = static_cast<uint8_t>(Covered(a, b, kLineHalf) * 255 + 0.5f);
        for (int j = 0; j < p.height; ++j) p.rgba[(static_cast<size_t>(j) * p.width + i) * 4 + 3] = alpha;
    }
}

void MakeSpot(TexturePixels& p) {
    p.width = p.height = kSpotTexels;
    p.rgba.assign(static_cast<size_t>(kSpotTexels) * kSpotTexels * 4, 255);
    // Four by four samples a texel: the disc's edge as smooth as the lines'.
    const float r = kSpotTexels / 4.f, c = kSpotTexels / 2.f;
    for (int y = 0; y < kSpotTexels; ++y)
        for (int x = 0; x < kSpotTexels; ++x) {
            int in = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    float dx = x + (sx + 0.5f) / 4 - c, dy = y + (sy + 0.5f) / 4 - c;
                    in += dx * dx + dy * dy <= r * r;
                }
            p.rgba[(static_cast<size_t>(y) * kSpotTexels + x) * 4 + 3] = static_cast<uint8_t>((in * 255 + 8) / 16);
        }
}

// A ribbon along the ground through `pts` (x, z), u across it from its left edge (0) to its right (1).
void AddRibbon(MeshData& m, const std::vector<Vector2>& pts) {
    const auto base = static_cast<uint16_t>(m.vertices.size());
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i < n; ++i) {
        Vector2 t = glm::normalize(pts[std::min(i + 1, n - 1)] - pts[std::max(i - 1, 0)]);
        Vector2 side(-t.y, t.x);
        for (int s : {0, 1}) {
            Vector2 q = pts[i] + side * (kRibbonHalf * (s ? 1.f : -1.f));
            m.vertices.push_back({Vector3(q.x, kLift, q.y), Vector3(0, 1, 0), {static_cast<float>(s), 0.5f}});
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        auto a = static_cast<uint16_t>(base + 2 * i);
        m.indices.insert(m.indices.end(), {a, uint16_t(a + 1), uint16_t(a + 3), a, uint16_t(a + 3), uint16_t(a + 2)});
    }
}

// A straight line from a to b, its ends carried on by half the line's width as the painted line's are.
void AddSegment(MeshData& m, Vector2 a, Vector2 b) {
    Vector2 d = glm::normalize(b - a) * kLineHalf;
    AddRibbon(m, {a - d, b + d});
}

// An arc of radius r about c from angle t0 to t1 (radians, x = cos, z = sin), in steps of at most 3 degrees.
void AddArc(MeshData& m, Vector2 c, float r, float t0, float t1) {
    const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(t1 - t0) / 0.0524f)));
    std::vector<Vector2> pts;
    for (int i = 0; i <= steps; ++i) {
        float t = t0 + (t1 - t0) * static_cast<float>(i) / steps;
        pts.push_back(c + Vector2(std::cos(t), std::sin(t)) * r);
    }
    AddRibbon(m, pts);
}

void AddSpot(MeshData& m, Vector2 c, float radius) {
    const auto base = static_cast<uint16_t>(m.vertices.size());
    const float h = 2 * radius;
    for (int k = 0; k < 4; ++k) {
        float u = (k == 1 || k == 2) ? 1.f : 0.f, v = k >= 2 ? 1.f : 0.f;
        m.vertices.push_back({Vector3(c.x + (u * 2 - 1) * h, kLift, c.y + (v * 2 - 1) * h), Vector3(0, 1, 0), {u, v}});
    }
    m.indices.insert(m.indices.end(),
                     {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
}

std::shared_ptr<Material> MarkingsMaterial(const std::string& name, void (*make)(TexturePixels&)) {
    auto m = kit::MakeMaterial(name, {0.9f, 0.9f, 0.9f, 0.9f}, "Transparent/Diffuse");
    auto t = std::make_shared<Texture>();
    t->name = name == "PitchSpots" ? "pitch_spot" : "pitch_line";
    t->generate = make;
    t->wrap = Texture::Wrap::Clamp;
    m->mainTexture = t;
    m->twoSided = true;
    return m;
}

// The boards' picture: two panels, blue then orange, with the game's name and "FREE KICK" set over them.
void MakeBoardPanels(TexturePixels& p) {
    p.width = 512;
    p.height = 64;
    p.rgba.assign(512 * 64 * 4, 255);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 512; ++x) {
            uint8_t* d = &p.rgba[(static_cast<size_t>(y) * 512 + x) * 4];
            bool blue = x < 256;
            d[0] = blue ? 20 : 240;
            d[1] = blue ? 70 : 120;
            d[2] = blue ? 170 : 20;
        }
}

// A flat quad a..b..c..d cut into strips along a..b no longer than `strip` metres (so that what the renderer
// works out per corner, such as the haze, stays close to its value at every point); uv in tiles of `tileU` by
// `tileV` metres along its two edges.
void AddQuad(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, float tileU, float tileV, float strip = 12.f) {
    Vector3 n = glm::normalize(glm::cross(b - a, d - a));
    float lu = glm::length(b - a) / tileU, lv = glm::length(d - a) / tileV;
    int parts = std::max(1, static_cast<int>(std::ceil(glm::length(b - a) / strip)));
    for (int k = 0; k < parts; ++k) {
        float t0 = static_cast<float>(k) / parts, t1 = static_cast<float>(k + 1) / parts;
        Vector3 a0 = a + (b - a) * t0, b0 = a + (b - a) * t1, d0 = d + (c - d) * t0, c0 = d + (c - d) * t1;
        auto base = static_cast<uint16_t>(m.vertices.size());
        m.vertices.push_back({a0, n, {lu * t0, 0}});
        m.vertices.push_back({b0, n, {lu * t1, 0}});
        m.vertices.push_back({c0, n, {lu * t1, lv}});
        m.vertices.push_back({d0, n, {lu * t0, lv}});
        m.indices.insert(m.indices.end(),
                         {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
}

GameObject* MeshObject(Engine& e, GameObject* parent, const std::string& name, MeshData mesh,
                       std::shared_ptr<Material> mat) {
    GameObject* go = e.CreateObject(name, parent);
    go->isStatic = true;
    auto* r = go->AddComponent<Renderer>();
    r->mesh = MeshKind::Custom;
    mesh.FinishBounds();
    r->customMesh = std::make_shared<const MeshData>(std::move(mesh));
    r->sharedMaterial = std::move(mat);
    return go;
}

}  // namespace

float PitchMarkingDistance(float x, float z) {
    float d = 1e9f;
    for (const Marking& m : kMarkings) d = std::min(d, m.distance(x, z));
    return d;
}

std::shared_ptr<Material> PitchMaterial(const std::string& name, Color color, const std::string& grass) {
    return kit::MakeMaterial(name, color, "Pitch", grass);
}

GameObject* BuildPitchMarkings(Engine& e) {
    // The half with the goal, the far half and the spots, each its own object: the see-through pass sorts
    // them by their own distance, and the far half is left out wherever it is out of view.
    MeshData near, far, spots;
    const float pi = 3.14159265f, kArc = std::asin((kBoxDepth - 11.f) / 9.15f);
    AddSegment(near, {-kHw, 0}, {kHw, 0});
    for (float x : {-kHw, kHw}) {
        AddSegment(near, {x, 0}, {x, -kLen / 2});
        AddSegment(far, {x, -kLen / 2}, {x, -kLen});
    }
    for (float x : {-kBoxHalf, kBoxHalf}) AddSegment(near, {x, 0}, {x, -kBoxDepth});
    AddSegment(near, {-kBoxHalf, -kBoxDepth}, {kBoxHalf, -kBoxDepth});
    for (float x : {-kAreaHalf, kAreaHalf}) AddSegment(near, {x, 0}, {x, -kAreaDepth});
    AddSegment(near, {-kAreaHalf, -kAreaDepth}, {kAreaHalf, -kAreaDepth});
    AddArc(near, {0, -11}, 9.15f, pi + kArc, 2 * pi - kArc);
    AddArc(near, {-kHw, 0}, 1.f, 1.5f * pi, 2 * pi);
    AddArc(near, {kHw, 0}, 1.f, pi, 1.5f * pi);
    AddSegment(far, {-kHw, -kLen / 2}, {kHw, -kLen / 2});
    AddArc(far, {0, -kLen / 2}, 9.15f, 0, 2 * pi);
    AddSpot(spots, {0, -11}, 0.16f + kLineHalf);
    AddSpot(spots, {0, -kLen / 2}, 0.15f);  // the centre spot is its disc alone
    auto lines = MarkingsMaterial("PitchMarkings", MakeLineProfile);
    GameObject* markings = e.CreateObject("PitchMarkings");
    markings->isStatic = true;
    MeshObject(e, markings, "NearHalf", std::move(near), lines);
    MeshObject(e, markings, "FarHalf", std::move(far), lines);
    MeshObject(e, markings, "Spots", std::move(spots), MarkingsMaterial("PitchSpots", MakeSpot));
    return markings;
}

MeshData PitchSurface(const Vector3& size) {
    // The slab's top face in cells of 10 m, facing up.
    MeshData m;
    const int nx = std::max(1, static_cast<int>(std::ceil(size.x / 10))),
              nz = std::max(1, static_cast<int>(std::ceil(size.z / 10)));
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            float u = static_cast<float>(i) / nx, v = static_cast<float>(j) / nz;
            m.vertices.push_back(
                {Vector3((u - 0.5f) * size.x, size.y * 0.5f, (v - 0.5f) * size.z), Vector3(0, 1, 0), {u, v}});
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            auto a = static_cast<uint16_t>(j * (nx + 1) + i), b = static_cast<uint16_t>(a + nx + 1);
            m.indices.insert(m.indices.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    m.FinishBounds();
    return m;
}

GameObject* BuildStadium(Engine& e) {
    using namespace kit;
    GameObject* stadium = e.CreateObject("Stadium");
    stadium->isStatic = true;
    // Around the pitch's markings, as seen from the pitch.
    const Vector3 lo(-38, 0, -109), hi(38, 0, 5);
    MeshData crowd, boards, concrete, roof;
    const float gap = 4.f, rise = 7.f, depth = 18.f, wall = 1.2f, roofH = 1.f;
    // Each stand: inner edge p0..p1 (left to right), rising away along `out`.
    auto stand = [&](Vector3 p0, Vector3 p1, Vector3 out) {
        Vector3 up(0, 1, 0);
        Vector3 a = p0 + up * wall, b = p1 + up * wall;
        Vector3 c = p1 + out * depth + up * (wall + rise), d = p0 + out * depth + up * (wall + rise);
        AddQuad(crowd, a, b, c, d, 32.f, 14.f);
        AddQuad(concrete, p0, p1, b, a, 8.f, 8.f);                      // front wall
        AddQuad(roof, d, c, c + up * roofH, d + up * roofH, 8.f, 8.f);  // the rim at the back of the stand
    };
    stand(Vector3(lo.x - 10, 0, hi.z + gap), Vector3(hi.x + 10, 0, hi.z + gap), Vector3(0, 0, 1));   // behind the goal
    stand(Vector3(hi.x + 10, 0, lo.z - gap), Vector3(lo.x - 10, 0, lo.z - gap), Vector3(0, 0, -1));  // far end
    stand(Vector3(hi.x + gap, 0, hi.z + 10), Vector3(hi.x + gap, 0, lo.z - 10), Vector3(1, 0, 0));   // right side
    stand(Vector3(lo.x - gap, 0, lo.z - 10), Vector3(lo.x - gap, 0, hi.z + 10), Vector3(-1, 0, 0));  // left side
    // Advertising boards a few metres behind the goal line and along the touchlines.
    const float bh = 0.9f, bz = 4.5f, bx = 37.f;
    auto board = [&](Vector3 p0, Vector3 p1) {
        AddQuad(boards, p0, p1, p1 + Vector3(0, bh, 0), p0 + Vector3(0, bh, 0), 8.f, bh);
    };
    board(Vector3(-bx, 0, bz), Vector3(bx, 0, bz));
    board(Vector3(bx, 0, bz), Vector3(bx, 0, lo.z + 5));
    board(Vector3(-bx, 0, lo.z + 5), Vector3(-bx, 0, bz));

    auto boardsTexture = std::make_shared<Texture>();
    boardsTexture->name = "boards";
    boardsTexture->generate = MakeBoardPanels;
    boardsTexture->wrap = Texture::Wrap::Repeat;
    boardsTexture->stamps = {{"TOPBINS", 40, {128, 32}, {1, 1, 1, 1}}, {"FREE KICK", 40, {384, 32}, {1, 1, 1, 1}}};
    auto boardsMat = MakeMaterial("Boards", {1, 1, 1, 1});
    boardsMat->mainTexture = boardsTexture;
    auto crowdMat = MakeMaterial("Crowd", {0.9f, 0.9f, 0.9f, 1}, "Diffuse", "crowd");
    auto concreteMat = MakeMaterial("StandWall", {0.55f, 0.56f, 0.6f, 1});
    auto roofMat = MakeMaterial("StandRim", {0.32f, 0.34f, 0.38f, 1});
    for (auto* m : {boardsMat.get(), crowdMat.get(), concreteMat.get(), roofMat.get()}) m->twoSided = true;
    MeshObject(e, stadium, "Stands", std::move(crowd), crowdMat);
    MeshObject(e, stadium, "Boards", std::move(boards), boardsMat);
    MeshObject(e, stadium, "StandWalls", std::move(concrete), concreteMat);
    MeshObject(e, stadium, "StandRims", std::move(roof), roofMat);
    return stadium;
}

}  // namespace tb
