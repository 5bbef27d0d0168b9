// The ground of the match scenes is scene content: the stands, boards and pitch markings are the scene's own
// meshes, materials and described pictures, built headless like the rest of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "match/MatchHarness.h"
#include "platform/render/Mesh.h"
#include "scenes/Scenes.h"

namespace tb {
namespace {

TEST(Stadium, BothMatchScenesHoldTheirStadiumAndMarkedPitch) {
    for (const char* scene : {"KickScene", "DuelScene"}) {
        SCOPED_TRACE(scene);
        test::Match m({}, 1080, 1920, scene);
        Engine& e = m.host.engine;
        GameObject* stadium = e.Find("Stadium");
        ASSERT_NE(stadium, nullptr);
        for (const char* part : {"Stands", "Boards", "StandWalls", "StandRims"}) {
            GameObject* g = stadium->FindChild(part);
            ASSERT_NE(g, nullptr) << part;
            auto* r = g->GetComponent<Renderer>();
            ASSERT_NE(r, nullptr) << part;
            ASSERT_EQ(r->mesh, MeshKind::Custom);
            ASSERT_NE(r->customMesh, nullptr);
            EXPECT_FALSE(r->customMesh->indices.empty());
            EXPECT_EQ(r->customMesh->indices.size() % 3, 0u);
            for (uint16_t i : r->customMesh->indices) ASSERT_LT(i, r->customMesh->vertices.size());
        }
        // The stand behind the goal stands behind the goal, clear of the net and of the boards in front of it.
        Bounds stands = stadium->FindChild("Stands")->GetComponent<Renderer>()->bounds();
        EXPECT_GT(stands.max().z, 20.f);
        EXPECT_LT(stands.min().z, -100.f);
        Bounds boards = stadium->FindChild("Boards")->GetComponent<Renderer>()->bounds();
        EXPECT_NEAR(boards.max().y, 0.9f, 1e-3f);
        auto& boardsTex = stadium->FindChild("Boards")->GetComponent<Renderer>()->sharedMaterial->mainTexture;
        ASSERT_NE(boardsTex, nullptr);
        ASSERT_EQ(boardsTex->stamps.size(), 2u);
        EXPECT_EQ(boardsTex->stamps[0].text, "TOPBINS");
        EXPECT_EQ(boardsTex->stamps[1].text, "FREE KICK");

        // The pitch: a grid facing up at y = 0, drawn with its striped grass alone; the markings lie just above
        // it, see-through, in the half with the goal, the far half and the spots.
        GameObject* pitch = e.Find("Pitch");
        ASSERT_NE(pitch, nullptr);
        auto* pr = pitch->GetComponent<Renderer>();
        ASSERT_EQ(pr->mesh, MeshKind::Custom);
        Bounds pb = pr->bounds();
        EXPECT_NEAR(pb.max().y, 0.f, 1e-4f);
        EXPECT_NEAR(pb.min().y, 0.f, 1e-4f);
        const Material& grass = *pr->sharedMaterial;
        EXPECT_EQ(grass.shader, "Pitch");
        ASSERT_NE(grass.mainTexture, nullptr);
        EXPECT_EQ(grass.mainTexture->name.rfind("pitch", 0), 0u);
        EXPECT_TRUE(grass.textures.empty());
        GameObject* markings = e.Find("PitchMarkings");
        ASSERT_NE(markings, nullptr);
        for (const char* part : {"NearHalf", "FarHalf", "Spots"}) {
            GameObject* g = markings->FindChild(part);
            ASSERT_NE(g, nullptr) << part;
            auto* r = g->GetComponent<Renderer>();
            ASSERT_NE(r, nullptr) << part;
            ASSERT_NE(r->customMesh, nullptr) << part;
            EXPECT_EQ(r->sharedMaterial->shader.rfind("Transparent", 0), 0u) << part;
            ASSERT_TRUE(r->sharedMaterial->mainTexture && r->sharedMaterial->mainTexture->generate) << part;
            Bounds b = r->bounds();
            EXPECT_GT(b.min().y, 0.f) << part;
            EXPECT_LT(b.max().y, 0.05f) << part;
            for (uint16_t i : r->customMesh->indices) ASSERT_LT(i, r->customMesh->vertices.size());
        }
    }
}

// How much paint the markings' meshes put on the ground point (x, z): each triangle's picture at the point's
// texture coordinates, blended over one another as the see-through pass draws them (where two lines cross,
// both ribbons are drawn).
class Paint {
public:
    explicit Paint(Engine& e) {
        for (const char* part : {"NearHalf", "FarHalf", "Spots"}) {
            auto* r = e.Find("PitchMarkings")->FindChild(part)->GetComponent<Renderer>();
            Layer l;
            l.mesh = r->customMesh.get();
            r->sharedMaterial->mainTexture->generate(l.picture);
            l.alpha = r->sharedMaterial->color.a;
            layers_.push_back(std::move(l));
        }
    }
    float At(float x, float z) const {
        float clear = 1;
        for (const Layer& l : layers_) {
            const auto& v = l.mesh->vertices;
            const auto& idx = l.mesh->indices;
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                const Vertex &a = v[idx[t]], &b = v[idx[t + 1]], &c = v[idx[t + 2]];
                float d = (b.position.x - a.position.x) * (c.position.z - a.position.z) -
                          (c.position.x - a.position.x) * (b.position.z - a.position.z);
                if (std::fabs(d) < 1e-9f) continue;
                float wb = ((x - a.position.x) * (c.position.z - a.position.z) -
                            (c.position.x - a.position.x) * (z - a.position.z)) /
                           d,
                      wc = ((b.position.x - a.position.x) * (z - a.position.z) -
                            (x - a.position.x) * (b.position.z - a.position.z)) /
                           d;
                if (wb < 0 || wc < 0 || wb + wc > 1) continue;
                Vector2 uv = a.uv * (1 - wb - wc) + b.uv * wb + c.uv * wc;
                const TexturePixels& p = l.picture;
                int i = std::clamp(static_cast<int>(uv.x * p.width), 0, p.width - 1),
                    j = std::clamp(static_cast<int>((1 - uv.y) * p.height), 0, p.height - 1);
                clear *= 1 - l.alpha * p.rgba[(static_cast<size_t>(j) * p.width + i) * 4 + 3] / 255.f;
            }
        }
        return 1 - clear;
    }

private:
    struct Layer {
        const MeshData* mesh = nullptr;
        TexturePixels picture;
        float alpha = 1;
    };
    std::vector<Layer> layers_;
};

TEST(Stadium, TheMarkingsPaintTheLinesWhereAPitchHasThem) {
    test::Match m;
    Paint paint(m.host.engine);
    struct Case {
        const char* what;
        float x, z;
        bool line;
    } cases[] = {
        {"goal line", 10.f, 0.f, true},
        {"penalty spot", 0.f, -11.f, true},
        {"centre spot", 0.f, -52.5f, true},
        {"penalty box edge", 0.f, -16.5f, true},
        {"goal area side", 9.16f, -3.f, true},
        {"arc outside the box", 0.f, -20.15f, true},
        {"corner arc", -34.f + 0.7071f, -0.7071f, true},
        {"centre circle", 9.15f, -52.5f, true},
        {"halfway line", 5.f, -52.5f, true},
        {"touchline", 34.f, -30.f, true},
        {"touchline, far half", -34.f, -80.f, true},
        {"inside the goal area", 0.f, -3.f, false},
        {"between box and arc", 15.f, -10.f, false},
        {"inside the arc, in the box", 0.f, -15.f, false},
        {"midfield", 20.f, -40.f, false},
        {"outside the touchline", 35.f, -30.f, false},
    };
    for (const Case& c : cases) {
        if (c.line) EXPECT_GT(paint.At(c.x, c.z), 0.85f) << c.what;
        else EXPECT_EQ(paint.At(c.x, c.z), 0.f) << c.what;
    }
}

TEST(Stadium, TheMarkingsPaintFollowsTheDistanceToTheNearestMarking) {
    // Around the places where markings meet, curve or end, every ground point 2 cm apart: a point whose every
    // neighbour 3.5 cm around lies on a line (within 6 cm of a marking: a line is 12 cm wide) is painted, and
    // one whose neighbours all lie off the lines is bare. The band between is where a line's edge is smoothed
    // over a texel of its picture (1.6 cm) or its end is square rather than round.
    test::Match m;
    Paint paint(m.host.engine);
    struct Window {
        const char* what;
        float x0, z0, x1, z1;
    } windows[] = {
        {"goal area corner", 8.5f, -6.2f, 9.8f, -4.8f},
        {"goal area meets the goal line", 8.5f, -0.7f, 9.8f, 0.7f},
        {"the arc meets the box", 5.f, -17.2f, 8.f, -15.8f},
        {"penalty spot", -0.5f, -11.5f, 0.5f, -10.5f},
        {"corner arc", -34.7f, -1.5f, -32.5f, 0.7f},
        {"halfway line meets the touchline and the circle", 6.f, -53.5f, 10.f, -51.5f},
        {"centre spot", -0.4f, -52.9f, 0.4f, -52.1f},
    };
    long painted = 0;
    for (const Window& w : windows) {
        int wrong = 0;
        for (float z = w.z0; z <= w.z1; z += 0.02f)
            for (float x = w.x0; x <= w.x1; x += 0.02f) {
                int on = 0;
                for (float dz : {-0.035f, 0.f, 0.035f})
                    for (float dx : {-0.035f, 0.f, 0.035f}) on += PitchMarkingDistance(x + dx, z + dz) < 0.06f;
                float a = paint.At(x, z);
                bool bad = (on == 9 && a < 0.5f) || (on == 0 && a > 0.f);
                if (bad && ++wrong <= 3)
                    ADD_FAILURE() << w.what << ": (" << x << ", " << z << ") " << on << " of 9 around on a line, paint " << a;
                painted += a > 0.5f;
            }
        EXPECT_EQ(wrong, 0) << w.what;
    }
    EXPECT_GT(painted, 2000);  // the lines are there at all
}

}  // namespace
}  // namespace tb
