#include "platform/gl/Picture.h"

#include "platform/core/Math.h"
#include "platform/render/PictureCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tb {

namespace {

// A name's current picture with the number it was given when stored. A caller can compare that
// number with one it remembers to learn that the picture has changed.
struct Entry {
    std::shared_ptr<const Picture> picture;
    uint64_t version = 0;
    bool generated = false;  // made from its name, so it can be made again
};
// Held for every access to Registry() and g_versionCounter, but not while a picture is being
// decoded or drawn.
std::mutex g_mutex;
// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
std::map<std::string, Entry>& Registry() {
    static std::map<std::string, Entry> m;
    return m;
}
// Shared by all names and raised before use, so the first picture gets 1 and 0 stays free to mean
// "no such name". It is not reset, so a name that is erased and stored again gets a number it
// never had.
uint64_t g_versionCounter = 0;

constexpr float kPi = 3.14159265358979f;

// ---- small helpers of the generators ----

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
float Hash01(int x, int y, uint32_t seed) {
    return static_cast<float>(Hash(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^ seed) &
                              0xffffff) /
           16777215.f;
}
float Smooth(float t) { return t * t * (3 - 2 * t); }
// Value noise that tiles with the given period (in lattice cells).
float TiledNoise(float x, float y, int period, uint32_t seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = Smooth(x - x0), fy = Smooth(y - y0);
    auto at = [&](int i, int j) {
        return Hash01(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}
float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }
float SmoothStep(float e0, float e1, float x) {
    float t = Clamp((x - e0) / (e1 - e0), 0, 1);
    return t * t * (3 - 2 * t);
}

// Straight (not premultiplied) colour with 1 as full. Values may run outside 0..1 until Put clamps
// them.
struct Rgba {
    float r, g, b, a;
};

// The pixels start at zero, which is transparent black.
Picture Make(int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    return p;
}
// x and y must lie inside the picture, as nothing here checks them. Each channel is clamped before
// scaling so the cast cannot overflow a byte: 1 becomes 255.5 and is cut to 255, and 0.5 becomes
// 128.
void Put(Picture& p, int x, int y, Rgba c) {
    uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    px[0] = static_cast<uint8_t>(Clamp(c.r, 0, 1) * 255 + 0.5f);
    px[1] = static_cast<uint8_t>(Clamp(c.g, 0, 1) * 255 + 0.5f);
    px[2] = static_cast<uint8_t>(Clamp(c.b, 0, 1) * 255 + 0.5f);
    px[3] = static_cast<uint8_t>(Clamp(c.a, 0, 1) * 255 + 0.5f);
}
// Over-composites b onto a (straight alpha).
Rgba Over(Rgba a, Rgba b) {
    float oa = b.a + a.a * (1 - b.a);
    // Where both layers are clear there is no colour to recover, and the division below would be
    // by zero.
    if (oa <= 0) return {0, 0, 0, 0};
    auto ch = [&](float ca, float cb) { return (cb * b.a + ca * a.a * (1 - b.a)) / oa; };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), oa};
}

template <class F>
Picture Fill(int w, int h, F&& f) {
    Picture p = Make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(p, x, y, f((x + 0.5f) / w, (y + 0.5f) / h));
    return p;
}

// A five-pointed star of outer radius 1 around the origin: signed distance, negative inside (approximate).
float StarDistance(float x, float y) {
    // The arguments are swapped on purpose: the angle is measured from the +y axis, which puts one
    // tip straight up.
    float a = std::atan2(x, y);
    float r = std::sqrt(x * x + y * y);
    float seg = 2 * kPi / 5;
    // fmod keeps the sign of its argument, so ten whole segments are added to make it positive.
    // With segments of 72 degrees, an angle of 0 gives k = 0, a tip, and 36 gives k = -36, a
    // valley where the outline radius is 0.45.
    float k = std::fmod(a + seg * 10 + seg / 2, seg) - seg / 2;  // angle from the nearest point
    float inner = 0.45f;
    // Outline radius at this angle: linear between tip (1) and valley (inner).
    float t = std::fabs(k) / (seg / 2);
    float edge = 1 + (inner - 1) * t;
    return r - edge;
}

// ---- generators ----

Picture Grass() {
    const int n = 256;
    return Fill(n, n, [](float u, float v) {
        // The second layer has 128 cells across but only 16 down, which stretches it into streaks
        // along v. Its period of 16 divides 128, so it still meets itself at the tile's edge.
        float blades = TiledNoise(u * 64, v * 64, 64, 11) * 0.5f + TiledNoise(u * 128, v * 16, 16, 12) * 0.5f;
        float patches = TiledNoise(u * 8, v * 8, 8, 13);
        // Ranges from 0.82 to 1.02, and Put cuts the little above 1. The grey is meant to be
        // multiplied by another colour.
        float l = 0.82f + 0.12f * blades + 0.08f * patches;
        return Rgba{l, l, l, 1};
    });
}

// The pitch's grass with its mowing stripes: the grass tile (4 m) five times down a 20 m tile that holds four
// 5 m stripes, a light and a dark band each. Kept 1/1.06 as bright as the light band, which the renderer gives
// back (so the grass's brightest blades are not clipped). The band edges are 10 cm soft. The rows run against
// the world's z (the first row is the far end of the tile), as the mesh shader reads a picture upside down.
Picture StripedGrass() {
    const Picture grass = Grass();
    const int w = grass.width, h = grass.height * 5;
    Picture p = Make(w, h);
    for (int y = 0; y < h; ++y) {
        const float s = (y + 0.5f) / h * 4;  // stripes, 5 m each
        const float edge = 0.02f + 4.f / h;
        const float stripe = SmoothStep(0.5f - edge, 0.5f + edge, std::fabs(s - std::floor(s) - 0.5f) * 2);
        const float k = (0.9f + (1.06f - 0.9f) * stripe) / 1.06f;
        for (int x = 0; x < w; ++x) {
            const uint8_t* g = &grass.rgba[(static_cast<size_t>(y % grass.height) * w + x) * 4];
            uint8_t* d = &p.rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(g[c] * k + 0.5f);
            d[3] = 255;
        }
    }
    return p;
}

Picture Net() {
    // Two square meshes per tile, lines of cord 1/10 of a cell wide.
    const int n = 128;
    return Fill(n, n, [](float u, float v) {
        auto cord = [](float t) {
            float f = std::fabs(std::fmod(t * 2, 1.f) - 0.5f);  // 0 on the cord
            // 0.5 - f is how far t * 2 lies from a whole number. The cord is opaque up to 0.035 of
            // a cell from there and gone at 0.06.
            return 1 - SmoothStep(0.035f, 0.06f, 0.5f - f);
        };
        // The shift of a quarter tile puts the cords at 0.25 and 0.75, away from the tile's edges.
        // The larger of the two directions wins, so crossings are no denser than the cords.
        float a = std::max(cord(u + 0.5f / 2), cord(v + 0.5f / 2));
        a = std::max(a, 0.f);
        return Rgba{1, 1, 1, a};
    });
}

// The classic ball: twelve black pentagons among twenty white hexagons, with stitched seams.
Picture Ball() {
    const int w = 512, h = 256;
    const float phiG = (1 + std::sqrt(5.f)) / 2;
    std::vector<Vector3> pent, hex;
    for (int s1 : {-1, 1})
        for (int s2 : {-1, 1}) {
            pent.push_back(Normalized(Vector3(0, s1, s2 * phiG)));
            pent.push_back(Normalized(Vector3(s1, s2 * phiG, 0)));
            pent.push_back(Normalized(Vector3(s2 * phiG, 0, s1)));
        }
    // Hexagon centres: the icosahedron's face centres (triples of mutually neighbouring vertices).
    const float edgeDot = glm::dot(pent[0], pent[0]) * 0.4472f;  // cos(63.43 deg)
    for (size_t i = 0; i < pent.size(); ++i)
        for (size_t j = i + 1; j < pent.size(); ++j)
            for (size_t k = j + 1; k < pent.size(); ++k)
                if (glm::dot(pent[i], pent[j]) > edgeDot && glm::dot(pent[j], pent[k]) > edgeDot &&
                    glm::dot(pent[i], pent[k]) > edgeDot)
                    hex.push_back(Normalized(pent[i] + pent[j] + pent[k]));
    Picture p = Make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float u = (x + 0.5f) / w, v = 1 - (y + 0.5f) / h;
            float th = u * 2 * kPi, ph = v * kPi;
            Vector3 d(-std::sin(ph) * std::sin(th), -std::cos(ph), -std::sin(ph) * std::cos(th));
            // The nearest centres by the largest cosines; only those few become angles (the arc cosine falls
            // as the cosine grows, so the nearest by angle is the nearest by cosine).
            float cosP = -2, cosH = -2, cos2H = -2;
            for (auto& c : pent) cosP = std::max(cosP, Clamp(glm::dot(d, c), -1, 1));
            for (auto& c : hex) {
                float k = Clamp(glm::dot(d, c), -1, 1);
                if (k > cosH) {
                    cos2H = cosH;
                    cosH = k;
                } else {
                    cos2H = std::max(cos2H, k);
                }
            }
            const float bestP = std::acos(cosP), bestH = std::acos(cosH), secondH = std::acos(cos2H);
            // The pentagon-hexagon edge lies nearer the pentagon than the bisector.
            float pentEdge = bestP * 1.22f - bestH;
            float hexEdge = secondH - bestH;
            bool black = pentEdge < 0;
            float seamDist = std::min(std::fabs(pentEdge), black ? 10.f : hexEdge);
            float seam = 1 - SmoothStep(0.006f, 0.02f, seamDist);
            float base = black ? 0.09f : 0.97f;
            float l = base * (1 - 0.55f * seam) + (black ? 0.f : 0.f);
            Rgba c{l, l, black ? l : l * 0.99f, 1};
            Put(p, x, y, c);
        }
    return p;
}

Picture Shadow() {
    return Fill(64, 64, [](float u, float v) {
        float dx = u * 2 - 1, dy = v * 2 - 1, r2 = dx * dx + dy * dy;
        // Falls smoothly to nothing at the rim, with no visible edge: halfway out r2 is 0.25 and
        // the alpha 0.5625. The corners have r2 above 1, where the square would rise again, so
        // they are cut to 0.
        float a = r2 >= 1 ? 0 : (1 - r2) * (1 - r2);
        return Rgba{1, 1, 1, a};
    });
}

Picture Target() {
    return Fill(128, 128, [](float u, float v) {
        float dx = u * 2 - 1, dy = v * 2 - 1, r = std::sqrt(dx * dx + dy * dy);
        float ring = 1 - SmoothStep(0.03f, 0.07f, std::fabs(r - 0.72f));
        float dot = 1 - SmoothStep(0.10f, 0.16f, r);
        float cross = (std::fabs(dx) < 0.04f || std::fabs(dy) < 0.04f) && r > 0.3f && r < 0.95f ? 1.f : 0.f;
        // Taking the largest keeps overlapping shapes from adding up beyond full opacity.
        float a = std::max({ring, dot, cross});
        return Rgba{1, 1, 1, a};
    });
}

Picture GoalRing() {
    return Fill(256, 256, [](float u, float v) {
        float dx = u * 2 - 1, dy = v * 2 - 1, r = std::sqrt(dx * dx + dy * dy);
        float ring = 1 - SmoothStep(0.05f, 0.08f, std::fabs(r - 0.82f));
        // A bell curve around the ring's radius that reaches past its hard edge. It peaks at 0.6,
        // so the ring itself still decides the alpha where it is solid.
        float glow = std::exp(-std::pow((r - 0.82f) / 0.12f, 2.f)) * 0.6f;
        // Varies between 0.5 and 1 with three bright places around the ring. Blue is left unshaded
        // below.
        float shine = 0.75f + 0.25f * std::sin(std::atan2(dy, dx) * 3);
        Rgba gold{1.0f * shine, 0.80f * shine, 0.22f, std::max(ring, glow)};
        return gold;
    });
}

Picture GoalCenter(bool critical) {
    return Fill(256, 256, [critical](float u, float v) {
        // dy points up, unlike in the ring and target, because the star must stand on its two
        // lower points.
        float dx = u * 2 - 1, dy = 1 - v * 2, r = std::sqrt(dx * dx + dy * dy);
        Rgba disc = critical ? Rgba{0.90f, 0.18f, 0.10f, 1} : Rgba{0.12f, 0.45f, 0.95f, 1};
        float shade = 1 - 0.35f * SmoothStep(0, 1, r);
        disc.r *= shade;
        disc.g *= shade;
        disc.b *= shade;
        disc.a = 1 - SmoothStep(0.90f, 0.95f, r);
        // Dividing the coordinates by 0.7 shrinks the star of radius 1 to 0.7 of the disc's
        // radius.
        float star = 1 - SmoothStep(-0.02f, 0.02f, StarDistance(dx / 0.7f, dy / 0.7f));
        Rgba starC = critical ? Rgba{1, 0.9f, 0.2f, star} : Rgba{1, 1, 1, star};
        Rgba c = Over(disc, starC);
        if (critical) {
            // Rays around the disc.
            float a = std::atan2(dy, dx);
            // Twelve rays, one for each period of the sine, in a thin band where the disc has
            // nearly faded out. They are composited last so that they cover its soft edge.
            float rays = (std::sin(a * 12) > 0.3f && r > 0.93f && r < 1.0f) ? 1.f : 0.f;
            c = Over(c, Rgba{1, 0.8f, 0.1f, rays});
        }
        return c;
    });
}

// A keeper's or a player's shirt: a colour by name (else white, for the material's colour to tint) and a
// pattern of stripes, hoops or halves.
Picture Kit(const std::string& pattern) {
    struct Named {
        const char* name;
        Rgba c;
    };
    static const Named colours[] = {
        {"green", {0.15f, 0.72f, 0.25f, 1}}, {"orange", {1.f, 0.5f, 0.08f, 1}},   {"purple", {0.5f, 0.2f, 0.75f, 1}},
        {"black", {0.12f, 0.12f, 0.14f, 1}}, {"red", {0.85f, 0.1f, 0.12f, 1}},    {"blue", {0.1f, 0.3f, 0.85f, 1}},
        {"yellow", {1.f, 0.85f, 0.1f, 1}},   {"white", {0.96f, 0.96f, 0.96f, 1}}, {"sky", {0.45f, 0.7f, 0.95f, 1}}};
    Rgba base{1, 1, 1, 1};
    for (auto& n : colours)
        if (pattern.find(n.name) != std::string::npos) base = n.c;
    return Fill(64, 64, [pattern, base](float u, float v) {
        float l = 1;
        if (pattern == "stripes") l = std::fmod(u * 6, 1.f) < 0.5f ? 1.f : 0.72f;
        else if (pattern == "hoops") l = std::fmod(v * 6, 1.f) < 0.5f ? 1.f : 0.72f;
        else if (pattern == "halves") l = u < 0.5f ? 1.f : 0.72f;
        float weave = 0.96f + 0.04f * Hash01(static_cast<int>(u * 64), static_cast<int>(v * 64), 5);
        float k = l * weave;
        return Rgba{base.r * k, base.g * k, base.b * k, 1};
    });
}

// Stands full of supporters: rows of seats and heads in many shirt colours.
Picture Crowd() {
    const int w = 512, h = 128;
    static const Rgba shirts[] = {{0.85f, 0.1f, 0.1f, 1}, {0.95f, 0.95f, 0.95f, 1}, {0.1f, 0.25f, 0.7f, 1},
                                  {0.95f, 0.8f, 0.1f, 1}, {0.15f, 0.15f, 0.18f, 1}, {0.2f, 0.6f, 0.3f, 1},
                                  {0.9f, 0.45f, 0.1f, 1}};
    const Rgba skin[] = {{0.93f, 0.76f, 0.62f, 1}, {0.72f, 0.52f, 0.38f, 1}, {0.45f, 0.30f, 0.22f, 1}};
    Picture p = Make(w, h);
    const int cell = 8, rows = h / cell, cols = w / cell;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The picture is 64 by 16 cells with one seat in each. The choices below hash only the
            // cell numbers, so all 64 pixels of a cell agree on who sits there.
            int cx = x / cell, cy = y / cell;
            float fx = (x % cell + 0.5f) / cell, fy = (y % cell + 0.5f) / cell;
            float row = static_cast<float>(cy) / rows;
            Rgba c{0.16f + 0.05f * row, 0.17f + 0.05f * row, 0.2f + 0.05f * row, 1};  // seat row
            if (Hash01(cx, cy, 21) < 0.85f) {
                // Shirt and face mix the cell numbers with different factors, so that a shirt
                // colour does not always come with the same face.
                const Rgba& shirt = shirts[Hash(static_cast<uint32_t>(cx * 31 + cy * 977)) % 7];
                const Rgba& face = skin[Hash(static_cast<uint32_t>(cx * 7 + cy * 131)) % 3];
                float jitter = (Hash01(cx, cy, 9) - 0.5f) * 0.3f;
                float hx = fx - 0.5f - jitter * 0.3f;
                if (fy > 0.45f && std::fabs(hx) < 0.38f) c = shirt;  // body, lower half (rows run downward)
                // Tested after the body so that the head covers it: the head reaches down to about
                // fy = 0.49, while the body starts at 0.45.
                if ((hx * hx + (fy - 0.28f) * (fy - 0.28f)) < 0.045f) c = face;
            }
            (void)cols;
            Put(p, x, y, c);
        }
    return p;
}

Picture Spinner() {
    return Fill(128, 128, [](float u, float v) {
        float dx = u * 2 - 1, dy = 1 - v * 2;
        Rgba c{1, 1, 1, 0};
        for (int i = 0; i < 12; ++i) {
            // Sine for x and cosine for y place dot 0 at the top and the rest clockwise from it.
            float a = i * 2 * kPi / 12;
            float px = std::sin(a) * 0.72f, py = std::cos(a) * 0.72f;
            float d = std::sqrt((dx - px) * (dx - px) + (dy - py) * (dy - py));
            // Opacity climbs from 0.15 at dot 0 to 1 at dot 11, which reads as a tail when the
            // picture is turned.
            float alpha = (1 - SmoothStep(0.10f, 0.14f, d)) * (0.15f + 0.85f * (i / 11.f));
            c.a = std::max(c.a, alpha);
        }
        return c;
    });
}

Picture IconPause() {
    return Fill(128, 128, [](float u, float v) {
        float a = ((u > 0.28f && u < 0.43f) || (u > 0.57f && u < 0.72f)) && v > 0.22f && v < 0.78f ? 1.f : 0.f;
        return Rgba{1, 1, 1, a};
    });
}

Picture IconCoin() {
    return Fill(128, 128, [](float u, float v) {
        float dx = u * 2 - 1, dy = 1 - v * 2, r = std::sqrt(dx * dx + dy * dy);
        Rgba c{1.0f, 0.78f, 0.15f, 1 - SmoothStep(0.88f, 0.94f, r)};
        // Keeps the disc's alpha and changes only the colour, giving a darker ring between radius
        // 0.65 and 0.75.
        if (std::fabs(r - 0.7f) < 0.05f) c = Rgba{0.85f, 0.6f, 0.08f, c.a};
        return c;
    });
}

// A five-pointed star, white (an image's colour tints it) with a lighter face and a darker rim.
Picture Star() {
    return Fill(128, 128, [](float u, float v) {
        const float x = u * 2 - 1, y = (1 - v) * 2 - 1.06f;
        const float r = std::sqrt(x * x + y * y), a = std::atan2(x, y);
        // The outline's radius at this angle: 0.95 at the five points, 0.4 between them, straight edges.
        const float sector = 2 * kPi / 5;
        float f = std::fmod(a + sector / 2 + 4 * kPi, sector) - sector / 2;
        const float outer = 0.95f, inner = 0.4f;
        // Distance from the edge joining a point (angle 0) and a valley (angle sector / 2), in the sector's frame.
        const float px = r * std::sin(std::fabs(f)), py = r * std::cos(f);
        const float ax = 0, ay = outer, bx = inner * std::sin(sector / 2), by = inner * std::cos(sector / 2);
        const float ex = bx - ax, ey = by - ay, len = std::sqrt(ex * ex + ey * ey);
        const float side = ((py - ay) * ex - (px - ax) * ey) / len;  // > 0 outside
        const float alpha = 1 - SmoothStep(-0.012f, 0.012f, side);
        const float shade = side > -0.07f ? 0.78f : 1.f - 0.12f * std::max(0.f, y);
        return Rgba{shade, shade, shade, alpha};
    });
}

// A hand pointing up with the index finger, in a light skin tone with a dark outline and a blue cuff: the
// fingertip is at the middle of the picture's top edge, a little below it.
Picture Hand() {
    const int w = 128, h = 160;
    auto capsule = [](float x, float y, float ax, float ay, float bx, float by, float r) {
        const float dx = bx - ax, dy = by - ay;
        const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
        const float qx = x - ax - t * dx, qy = y - ay - t * dy;
        return std::sqrt(qx * qx + qy * qy) - r;
    };
    auto box = [](float x, float y, float cx, float cy, float hx, float hy, float r) {
        const float qx = std::max(std::fabs(x - cx) - hx + r, 0.f), qy = std::max(std::fabs(y - cy) - hy + r, 0.f);
        return std::sqrt(qx * qx + qy * qy) - r;
    };
    const Rgba skin{1.f, 0.86f, 0.72f, 1}, shadow{0.9f, 0.72f, 0.58f, 1}, line{0.16f, 0.12f, 0.1f, 1},
        cuff{0.2f, 0.45f, 0.9f, 1};
    const float edge = 3.5f;
    return Fill(w, h, [&](float u, float v) {
        const float x = u * w, y = (1 - v) * h;  // y up
        // Layers from the top: the index finger, the folded fingers, the thumb, the palm, the cuff.
        const float layers[] = {
            capsule(x, y, 54, 146, 54, 84, 13.f),   capsule(x, y, 79, 84, 81, 76, 12.5f),
            capsule(x, y, 101, 80, 102, 72, 11.5f), capsule(x, y, 118, 72, 117, 64, 9.5f),
            capsule(x, y, 44, 58, 24, 80, 11.f),    box(x, y, 80, 54, 42, 32, 16),
        };
        const float sleeve = box(x, y, 82, 14, 32, 14, 4);
        Rgba c{0, 0, 0, 0};
        float outside = sleeve;
        for (float d : layers) outside = std::min(outside, d);
        if (outside > 0.75f) return c;
        const float coverage = 1 - SmoothStep(-0.75f, 0.75f, outside);
        // The topmost layer under the point decides its colour; a band inside its edge is the outline.
        for (float d : layers)
            if (d <= 0) {
                c = d > -edge ? line : (y < 40 ? shadow : skin);
                c.a = coverage;
                return c;
            }
        c = sleeve > -edge ? line : cuff;
        c.a = coverage;
        return c;
    });
}

// "rounded_WxH": white, opaque inside a box of that shape with a button's rounded corners (radius 0.22 of
// the shorter side), clear outside; stretched over a button of that size it shades the button and nothing else.
bool RoundedBox(const std::string& size, Picture& out) {
    int w = 0, h = 0, n = 0;
    // %n stores how many characters were read and is not counted in the result. Comparing it with
    // the length refuses trailing text such as "64x32abc". Both sides must lie in 4..2048, and out
    // is untouched on refusal.
    if (std::sscanf(size.c_str(), "%dx%d%n", &w, &h, &n) != 2 || n != static_cast<int>(size.size()) || w < 4 || h < 4 ||
        w > 2048 || h > 2048)
        return false;
    const float r = 0.22f * std::min(w, h);
    out = Fill(w, h, [&](float u, float v) {
        float px = std::fabs(u * w - w * 0.5f), py = std::fabs(v * h - h * 0.5f);
        // How far the pixel lies beyond the inner box whose corners are the centres of the
        // rounding. For 100x50, r is 11: the middle of the right edge gives (11, 0) and d = 0,
        // while the outer corner gives (11, 11) and d = 4.6, which is clear.
        float qx = std::max(px - (w * 0.5f - r), 0.f), qy = std::max(py - (h * 0.5f - r), 0.f);
        float d = std::sqrt(qx * qx + qy * qy) - r;  // < 0 inside
        // The edge is 1.5 pixels soft. Even at the smallest size, 4x4, r is 0.88, so the centre
        // with d = -0.88 is still fully opaque.
        return Rgba{1, 1, 1, 1 - SmoothStep(-0.75f, 0.75f, d)};
    });
    return true;
}

}  // namespace

bool DecodePicture(const void* bytes, size_t size, Picture& out, std::string& error) {
    if (size > 64u * 1024 * 1024) {
        error = "picture data too large";
        return false;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!DecodePictureRgba(bytes, size, 8192, w, h, rgba, error)) return false;
    out.width = w;
    out.height = h;
    out.rgba = std::move(rgba);
    return true;
}

bool WritePng(const std::string& path, const Picture& p) {
    if (p.empty()) return false;
    return stbi_write_png(path.c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4) != 0;
}

// Clearing the generated flag protects a supplied picture from ForgetGenerated, even when it
// replaces one that was drawn.
void Pictures::Register(const std::string& name, Picture picture) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& e = Registry()[name];
    e.picture = std::make_shared<const Picture>(std::move(picture));
    e.version = ++g_versionCounter;
    e.generated = false;
}

// Decodes into a local picture before taking the lock, so bad data leaves the earlier picture and
// its version in place.
bool Pictures::Decode(const std::string& name, const std::string& bytes, std::string& error) {
    Picture p;
    if (!DecodePicture(bytes, p, error)) return false;
    Register(name, std::move(p));
    return true;
}

std::shared_ptr<const Picture> Pictures::Find(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Registry().find(name);
        if (it != Registry().end()) return it->second.picture;
    }
    // Drawn without the lock so that other threads are not held up. Two threads may therefore draw
    // the same picture; the check below keeps the first one stored and both return it.
    Picture p;
    // Unknown names are not remembered, so each lookup tries them again and a later Register is
    // found.
    if (!GeneratePicture(name, p)) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& e = Registry()[name];
    if (!e.picture) {
        e.picture = std::make_shared<const Picture>(std::move(p));
        e.version = ++g_versionCounter;
        e.generated = true;
    }
    return e.picture;
}

// Frees a picture that Find can draw again. Its version reads 0 until then, and afterwards it has
// a new number.
void Pictures::ForgetGenerated(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Registry().find(name);
    if (it != Registry().end() && it->second.generated) Registry().erase(it);
}

uint64_t Pictures::Version(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Registry().find(name);
    return it == Registry().end() ? 0 : it->second.version;
}

// Drops supplied pictures too, and those come back only by registering them again.
void Pictures::Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Registry().clear();
}

bool GeneratePicture(const std::string& name, Picture& out) {
    if (name.rfind("pitch", 0) == 0) out = StripedGrass();
    else if (name == "grass") out = Grass();
    else if (name == "net") out = Net();
    else if (name == "ball") out = Ball();
    else if (name == "shadow") out = Shadow();
    else if (name == "target") out = Target();
    else if (name == "goal_ring") out = GoalRing();
    else if (name == "goal_center_normal") out = GoalCenter(false);
    else if (name == "goal_center_critical") out = GoalCenter(true);
    else if (name.rfind("kit_", 0) == 0) out = Kit(name.substr(4));
    else if (name == "kit") out = Kit("plain");
    else if (name == "crowd") out = Crowd();
    else if (name == "spinner") out = Spinner();
    else if (name == "icon_pause") out = IconPause();
    else if (name == "icon_coin") out = IconCoin();
    else if (name == "star") out = Star();
    else if (name == "icon_disc")
        out = Fill(128, 128, [](float u, float v) {
            const float dx = u * 2 - 1, dy = v * 2 - 1, r = std::sqrt(dx * dx + dy * dy);
            const float shade = r > 0.84f ? 1.f : 0.9f;  // a light rim around the disc
            return Rgba{shade, shade, shade, 1 - SmoothStep(0.94f, 1.f, r)};
        });
    else if (name == "hand") out = Hand();
    else if (name.rfind("rounded_", 0) == 0) return RoundedBox(name.substr(8), out);
    else if (name == "white") out = Fill(4, 4, [](float, float) { return Rgba{1, 1, 1, 1}; });
    else return false;
    return true;
}

}  // namespace tb
