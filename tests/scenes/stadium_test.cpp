// The ground of the match scenes is scene content: the stands, boards and pitch markings are the scene's own
// meshes, materials and described pictures, built headless like the rest of the scene.
#include <gtest/gtest.h>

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

        // The pitch: a grid facing up at y = 0, drawn with its markings' distance map.
        GameObject* pitch = e.Find("Pitch");
        ASSERT_NE(pitch, nullptr);
        auto* pr = pitch->GetComponent<Renderer>();
        ASSERT_EQ(pr->mesh, MeshKind::Custom);
        Bounds pb = pr->bounds();
        EXPECT_NEAR(pb.max().y, 0.f, 1e-4f);
        EXPECT_NEAR(pb.min().y, 0.f, 1e-4f);
        const Material& grass = *pr->sharedMaterial;
        EXPECT_EQ(grass.shader, "Pitch");
        auto markings = grass.textures.find("_Markings");
        ASSERT_NE(markings, grass.textures.end());
        ASSERT_TRUE(markings->second->generate);
        ASSERT_TRUE(grass.vectors.count("_MarkingsRect"));
    }
}

TEST(Stadium, TheMarkingsMapHasTheLinesWhereAPitchHasThem) {
    test::Match m;
    const Material& grass = *m.host.engine.Find("Pitch")->GetComponent<Renderer>()->sharedMaterial;
    const Texture& map = *grass.textures.at("_Markings");
    TexturePixels p;
    map.generate(p);
    ASSERT_FALSE(p.empty());
    const Vector4 rect = grass.vectors.at("_MarkingsRect");
    // The red channel is the distance to the nearest line, 255 for a metre or more.
    auto at = [&](float x, float z) {
        int i = static_cast<int>((x - rect.x) * rect.z * p.width),
            j = static_cast<int>((z - rect.y) * rect.w * p.height);
        return static_cast<int>(p.rgba[(static_cast<size_t>(j) * p.width + i) * 4]);
    };
    struct Case {
        const char* what;
        float x, z;
        bool line;
    } cases[] = {
        {"goal line", 10.f, 0.f, true},
        {"penalty spot", 0.f, -11.f, true},
        {"penalty box edge", 0.f, -16.5f, true},
        {"goal area side", 9.16f, -3.f, true},
        {"halfway line", 5.f, -52.5f, true},
        {"touchline", 34.f, -30.f, true},
        {"inside the goal area", 0.f, -3.f, false},
        {"between box and arc", 15.f, -10.f, false},
        {"midfield", 20.f, -40.f, false},
    };
    for (const Case& c : cases) {
        if (c.line) EXPECT_LT(at(c.x, c.z), 30) << c.what;
        else EXPECT_EQ(at(c.x, c.z), 255) << c.what;
    }
}

TEST(Stadium, TheMarkingsMapHoldsTheNearestMarkingsDistanceAtEveryTexel) {
    // The map is made by measuring each marking only near it; every texel must still hold the distance to the
    // nearest of all of them (capped at a metre), as if every marking had been measured everywhere.
    test::Match m;
    const Material& grass = *m.host.engine.Find("Pitch")->GetComponent<Renderer>()->sharedMaterial;
    TexturePixels p;
    grass.textures.at("_Markings")->generate(p);
    ASSERT_FALSE(p.empty());
    const Vector4 rect = grass.vectors.at("_MarkingsRect");
    const float stepX = 1.f / (rect.z * p.width), stepZ = 1.f / (rect.w * p.height);
    long wrong = 0, lines = 0;
    for (int j = 0; j < p.height; ++j)
        for (int i = 0; i < p.width; ++i) {
            float x = rect.x + (i + 0.5f) * stepX, z = rect.y + (j + 0.5f) * stepZ;
            int want = static_cast<int>(std::min(1.f, PitchMarkingDistance(x, z)) * 255 + 0.5f);
            int got = p.rgba[(static_cast<size_t>(j) * p.width + i) * 4];
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "texel " << i << "," << j << " (" << x << ", " << z << "): " << got << ", want "
                              << want;
            if (want < 255) ++lines;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lines, 50000);  // the lines are there at all
}

}  // namespace
}  // namespace tb
