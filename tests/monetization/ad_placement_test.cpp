// Where the ads' pieces sit among the game's, with the real publisher's service switching ads on: the
// cross-promotion icon under the shade of every panel and pop-up that opens over it, and the banner clear of
// the keeper while the player keeps goal in the landscape duel.
#include "monetization/MonetizationHarness.h"

#include <algorithm>

#include "monetization/CPManager.h"
#include "platform/render/Mesh.h"
#include "platform/render/Render.h"

namespace tb::test {
namespace {

const char* kLocation =
    R"({"status":"success","continent":"Europe","country":"Germany","city":"Munich","lat":48.1374,"lon":11.5755})";

class AdPlacementTest : public PublisherSuite {
protected:
    void SetUp() override { geo_.Set("/json/", {200, kLocation, "application/json"}); }
    Json Settings(const Json& over = Json::object()) {
        return Merge(FastSettings(publisher_->url(), geo_.url()), over);
    }
    Stub geo_;
};

Image* ImageOn(const std::string& name) {
    GameObject* g = Engine::Current().Find(name);
    return g ? g->GetComponent<Image>() : nullptr;
}

TEST_F(AdPlacementTest, TheShadeOfEveryPanelAndPopUpCoversThePromotionIcon) {
    struct Case {
        const char* what;
        const char* scene;
        int policyAccepted;
        std::function<void(Match&)> open;  // null: the panel opens by itself
        const char* shade;
        const char* close;
    };
    const Case cases[] = {
        {"the privacy alert of a start", "MainMenu", 0, nullptr, "PrivacyPolicyShade", "ClosePolicyPanelButton"},
        {"the quit confirmation of the back key", "MainMenu", 1,
         [](Match& m) {
             Input::KeyDownEvent(KeyCode::Escape);
             m.Step();
         },
         "PopUpShade", "NoButton"},
        {"the match's pause panel", "KickScene", 1, [](Match& m) { ASSERT_TRUE(Tap(m, "PauseButton")); },
         "PausePanelShade", "ResumeButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No network ads: the pause button's interstitial would cover everything itself.
        AdMatch m(Settings({{"useLumoAds", "No"}, {"useAdmob", "No"}, {"useRavo", "No"}}),
                  {{"CurrentLevel", 1}, {"settingDone0001", 11111}, {"PolicyAccepted", c.policyAccepted}}, c.scene);
        ASSERT_TRUE(m.Until([] { return CPManager::instance && CPManager::instance->CPAvailable; }));
        if (std::string(c.scene) == "KickScene") m.match->WaitForPlay();
        m.match->Step(90);  // past the privacy alert's second
        Image* icon = ImageOn("CPIcon");
        ASSERT_TRUE(icon);
        const Vector2 onIcon = ScreenOfCanvas(icon->rect.x, icon->rect.y);
        if (c.open) {
            // Before the panel opens, a tap there reaches the icon.
            EXPECT_EQ(PointerTargetAt(onIcon), FindButton("CPIcon"));
            c.open(*m.match);
        }
        Image* shade = ImageOn(c.shade);
        ASSERT_TRUE(shade) << c.shade << " is not shown";
        // The shade lies over the icon as it is drawn (by order) and takes its taps.
        std::vector<UiElement*> iconParts;
        icon->gameObject()->GetComponentsInChildren(iconParts);
        ASSERT_EQ(iconParts.size(), 2u);  // the picture and its button
        for (auto* el : iconParts) EXPECT_LT(el->order, shade->order);
        EXPECT_EQ(PointerTargetAt(onIcon), shade);
        m.match->Down(onIcon);
        m.match->Up(onIcon);
        m.match->Step(2);
        EXPECT_TRUE(m.opened.empty()) << "a tap on the shade opened " << m.opened.front();
        EXPECT_TRUE(OnScreen(c.shade));
        // Closed, the pop-up leaves the icon to the finger again.
        ASSERT_TRUE(Tap(*m.match, c.close));
        m.match->Step(2);
        EXPECT_FALSE(OnScreen(c.shade));
        EXPECT_EQ(PointerTargetAt(onIcon), FindButton("CPIcon"));
    }
}

// The screen rectangle (pixels, origin bottom-left) around a renderer's mesh box seen through `cam`.
struct ScreenBox {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool Overlaps(const ScreenBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
ScreenBox Seen(const Camera& cam, const Renderer& r) {
    Vector3 lo = -r.size * 0.5f, hi = r.size * 0.5f;
    if (r.mesh == MeshKind::Sphere) lo = -(hi = Vector3(r.size.x * 0.5f));
    if (r.mesh == MeshKind::Custom && r.customMesh) lo = r.customMesh->lo, hi = r.customMesh->hi;
    const Matrix4 m = r.transform().LocalToWorld();
    ScreenBox s;
    for (int i = 0; i < 8; ++i) {
        Vector3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        Vector3 p = cam.WorldToScreenPoint(Vector3(m * Vector4(corner, 1.f)));
        s.x0 = std::min(s.x0, p.x);
        s.x1 = std::max(s.x1, p.x);
        s.y0 = std::min(s.y0, p.y);
        s.y1 = std::max(s.y1, p.y);
    }
    return s;
}

// The duel played through its five turns at both screen shapes, the banner shown: no part of the keeper
// (standing, walking to a post, diving) is drawn where the banner strip lies while the player keeps goal.
TEST_F(AdPlacementTest, TheBannerLeavesTheDuelsKeeperInSightInLandscapeAndPortrait) {
    for (auto size : {std::pair{960, 540}, std::pair{540, 960}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        AdMatch m(Settings({{"useLumoAds", "No"}, {"AllowCP", "No"}}), {{"settingDone0001", 11111}}, "DuelScene",
                  size.first, size.second);
        ASSERT_TRUE(m.UntilLog("Banner ad loaded."));
        Match& match = *m.match;
        match.Step(2);
        Image* banner = ImageOn("AdBannerImage");
        ASSERT_TRUE(banner) << "the banner strip is not shown";
        ScreenBox strip;
        {
            const UiRect& r = banner->rect;
            Vector2 a = ScreenOfCanvas(r.x - r.w / 2, r.y - r.h / 2), b = ScreenOfCanvas(r.x + r.w / 2, r.y + r.h / 2);
            strip = {a.x, a.y, b.x, b.y};
        }
        GameObject* backCamera = nullptr;
        for (auto& o : match.host.engine.objects())
            if (o->name == "Back Camera") backCamera = o.get();
        ASSERT_TRUE(backCamera);
        GameObject* keeper = nullptr;
        for (auto& o : match.host.engine.objects())
            if (o->name == "GoalKeeper") keeper = o.get();
        ASSERT_TRUE(keeper);

        // Five turns: the player shoots, then keeps goal while the computer shoots from the same spot; the keeper
        // walks to the left post in one keeping turn and to the right in the next.
        int keepingFrames = 0, keepingTurns = 0;
        std::string covered;
        bool wasKeeping = false;
        for (int frame = 0; frame < 60 * 90 && match.Events("finish").size() < 10; ++frame) {
            const bool keeping = backCamera->activeInHierarchy();
            if (keeping && !wasKeeping) {
                ++keepingTurns;
                if (Button* walk = FindButton(keepingTurns % 2 ? "MoveGKToLeft" : "MoveGKToRight");
                    walk && keepingTurns > 1)
                    UiInput::PointerDown(ScreenOfCanvas(walk->rect.x, walk->rect.y));
            }
            if (!keeping && wasKeeping) UiInput::PointerUp(Vector2(1, 1));
            wasKeeping = keeping;
            if (keeping && OnScreen("AdBanner")) {
                ++keepingFrames;
                const Camera& cam = *backCamera->GetComponent<Camera>();
                std::vector<Renderer*> parts;
                keeper->GetComponentsInChildren(parts);
                for (Renderer* r : parts) {
                    if (!r->gameObject()->activeInHierarchy() || !r->enabled()) continue;
                    ScreenBox s = Seen(cam, *r);
                    if (s.Overlaps(strip) && covered.empty())
                        covered = r->gameObject()->name + " (down to y " + std::to_string(s.y0) +
                                  " px, the strip's top at " + std::to_string(strip.y1) + ") in keeping turn " +
                                  std::to_string(keepingTurns);
                }
            }
            if (!keeping && WaitsForSwipe()) {
                match.Step(2);
                match.KickAt(Vector3(-2.5f, 1.5f, 0), 220);
                continue;
            }
            match.Step();
        }
        EXPECT_EQ(keepingTurns, 5);
        EXPECT_GT(keepingFrames, 300);
        EXPECT_TRUE(covered.empty()) << "the banner covers the keeper's " << covered;
    }
}

}  // namespace
}  // namespace tb::test
