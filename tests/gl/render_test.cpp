// The renderer in a real window (under xvfb-run): it draws the scenes' own content and nothing else, keeps a
// wrapped label's lines centred, does no font work and no drawing for a screen that has not changed (while
// anything that moves still draws), and takes its programs from the shader cache on the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Pixels.h"
#include "WindowHarness.h"
#include "platform/gl/MipLevels.h"
#include "platform/gl/Picture.h"
#include "platform/input/Input.h"
#include "platform/render/Ui.h"

namespace tb {
namespace {

using test::At;
using test::Rgb;
using test::Yellow;

bool SkyBlue(Rgb c) { return c.b > 180 && c.b > c.r + 20 && c.g > 150; }

using test::Shot;

WindowOptions Options(const std::string& scene) {
    WindowOptions o = test::WindowGame(scene);
    o.sound = false;
    return o;
}

// Each test keeps its compiled programs in a folder of its own.
class RenderTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        cache = (std::filesystem::temp_directory_path() / ("topbins-render-test-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(cache);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(cache); }
    std::string cache;
};

// A yellow label over a dark panel covering the screen, above everything else.
Text* LabelOnDark(Engine& e, const UiRect& rect, const std::string& text, float size) {
    GameObject* back = e.CreateObject("TestBackdrop");
    auto* im = back->AddComponent<Image>();
    im->rect = {540, 960, 1080, 1920};
    im->color = {0.05f, 0.05f, 0.1f, 1};
    im->order = 9000;
    GameObject* go = e.CreateObject("TestTitle");
    auto* t = go->AddComponent<Text>();
    t->rect = rect;
    t->fontSize = size;
    t->color = {1, 1, 0, 1};
    t->order = 9001;
    t->SetText(text);
    return t;
}

TEST_F(RenderTest, WrappedCentredTitleIsCentredLineByLine) {
    ASSERT_NO_FATAL_FAILURE(Open(Options("MainMenu")));
    // The completion panel's title: too wide for its box at this size, so it wraps onto two lines.
    LabelOnDark(w.host().engine, {540, 1300, 900, 140}, "LEVEL COMPLETE", 96);
    for (int i = 0; i < 5; ++i) w.Step();
    Picture p = test::Shot(w);
    test::SavePng(p, "wrapped_title.png");

    // Rows with yellow, grouped into lines; each line's yellow spans evenly around the screen's centre.
    struct Line {
        int y0 = -1, y1 = -1, x0 = 1 << 20, x1 = -1;
    };
    std::vector<Line> lines;
    bool inLine = false;
    for (int y = p.height - 1; y >= 0; --y) {
        int x0 = 1 << 20, x1 = -1;
        for (int x = 0; x < p.width; ++x)
            if (Yellow(At(p, x, y))) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        if (x1 < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.push_back({});
        inLine = true;
        Line& l = lines.back();
        if (l.y0 < 0) l.y0 = y;
        l.y1 = y;
        l.x0 = std::min(l.x0, x0);
        l.x1 = std::max(l.x1, x1);
    }
    ASSERT_EQ(lines.size(), 2u) << "the title should wrap onto two lines";
    const float centre = p.width / 2.f;
    for (const Line& l : lines) {
        EXPECT_NEAR((l.x0 + l.x1) / 2.f, centre, 3.f) << "line from " << l.x0 << " to " << l.x1;
        EXPECT_GE(l.x0, static_cast<int>(centre - 450 * 0.5f)) << "outside its box";
        EXPECT_LE(l.x1, static_cast<int>(centre + 450 * 0.5f)) << "outside its box";
    }
    // Two different lines ("LEVEL" above the longer "COMPLETE"): centring each is not the same as left-aligning.
    EXPECT_LT(lines[0].x1 - lines[0].x0, lines[1].x1 - lines[1].x0 - 40);
}

TEST_F(RenderTest, AnIdleScreenIsNotDrawnAgainButWhatMovesIs) {
    ASSERT_NO_FATAL_FAILURE(Open(Options("MainMenu")));
    Text* label = LabelOnDark(w.host().engine, {540, 600, 900, 140}, "IDLE", 80);
    for (int i = 0; i < 240; ++i) w.Step();  // the pop-ups' entrances are over
    gl::GlRenderer& r = w.renderer();

    // Nothing changes: no frame is drawn, no label is made.
    long drawn = r.framesDrawn(), labels = r.labelsRendered();
    for (int i = 0; i < 60; ++i) w.Step();
    EXPECT_EQ(r.framesDrawn(), drawn);
    EXPECT_EQ(r.framesUnchanged() >= 60, true);

    // Drawn every frame anyway (as after an expose), the labels are looked up, not made again.
    for (int i = 0; i < 30; ++i) {
        r.Invalidate();
        w.Step();
    }
    EXPECT_EQ(r.framesDrawn(), drawn + 30);
    EXPECT_EQ(r.labelsRendered(), labels);

    // A change is drawn at once, and a screenshot shows it.
    label->SetText("CHANGED");
    label->color = {0, 0, 0, 0};
    w.Step();
    EXPECT_EQ(r.framesDrawn(), drawn + 31);
    EXPECT_TRUE(r.frameChanged());
    Picture p = test::Shot(w);
    int yellow = 0;
    for (int y = 270; y < 330; ++y)
        for (int x = 0; x < p.width; ++x) yellow += Yellow(At(p, x, y));
    EXPECT_EQ(yellow, 0) << "the old label is still on screen";

    // Something that moves keeps drawing: a spinner steps twelve times a second.
    GameObject* go = w.host().engine.CreateObject("TestSpinner");
    auto* spinner = go->AddComponent<Spinner>();
    spinner->rect = {540, 300, 120, 120};
    spinner->order = 9002;
    drawn = r.framesDrawn();
    for (int i = 0; i < 60; ++i) w.Step();
    EXPECT_GE(r.framesDrawn() - drawn, 10);
    EXPECT_LT(r.framesDrawn() - drawn, 60) << "frames between the spinner's steps are the same picture";

    // So does a tween of an element's place.
    go->SetActive(false);
    w.Step();
    drawn = r.framesDrawn();
    for (int i = 0; i < 10; ++i) {
        label->rect.x += 3;
        w.Step();
    }
    EXPECT_EQ(r.framesDrawn() - drawn, 10);
}

TEST_F(RenderTest, TheStadiumIsTheScenesAndGoesWithIt) {
    ASSERT_NO_FATAL_FAILURE(Open(Options("KickScene")));
    for (int i = 0; i < 60; ++i) w.Step();
    GameObject* stadium = w.host().engine.Find("Stadium");
    ASSERT_NE(stadium, nullptr) << "the match scene builds its stadium";
    // Well above the goal, the stand behind it fills the view.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Vector3 s = cam->WorldToScreenPoint({0, 6.f, 12.f});
    Picture with = test::Shot(w);
    EXPECT_FALSE(SkyBlue(At(with, static_cast<int>(s.x), static_cast<int>(s.y))));
    stadium->SetActive(false);
    Picture without = test::Shot(w);
    EXPECT_TRUE(SkyBlue(At(without, static_cast<int>(s.x), static_cast<int>(s.y))))
        << "the renderer drew a stadium of its own";
}

TEST_F(RenderTest, ProgramsComeFromTheCacheOnTheNextStart) {
    int first = 0;
    {
        GameWindow w;
        std::string error;
        ASSERT_TRUE(w.Open(Options("MainMenu"), error)) << error;
        GLint formats = 0;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        if (formats == 0) GTEST_SKIP() << "this driver hands back no program binaries";
        first = w.renderer().programsFromCache();
        w.Step();
    }
    EXPECT_EQ(first, 0);
    const std::string dir = cache + "/topbins/shaders";
    int files = 0;
    for (auto& f : std::filesystem::directory_iterator(dir)) files += f.path().extension() == ".bin";
    EXPECT_EQ(files, 6);  // the meshes' (the pitch's too), the colours', the interface's three and the copy's
    {
        GameWindow w;
        std::string error;
        ASSERT_TRUE(w.Open(Options("MainMenu"), error)) << error;
        EXPECT_EQ(w.renderer().programsFromCache(), 6);
    }
    // A damaged cache is compiled again, and the picture is still right.
    for (auto& f : std::filesystem::directory_iterator(dir)) std::ofstream(f.path(), std::ios::trunc) << "garbage";
    {
        GameWindow w;
        std::string error;
        ASSERT_TRUE(w.Open(Options("MainMenu"), error)) << error;
        EXPECT_EQ(w.renderer().programsFromCache(), 0);
        LabelOnDark(w.host().engine, {540, 600, 900, 140}, "OK", 80);
        Picture p = test::Shot(w);
        int yellow = 0;
        for (int y = 270; y < 330; ++y)
            for (int x = 0; x < p.width; ++x) yellow += Yellow(At(p, x, y));
        EXPECT_GT(yellow, 100);
    }
}

TEST_F(RenderTest, TheWorldDrawnSmallAndScaledUpIsTheWorldDrawnFull) {
    // A large window draws the 3D world at a phone's pixel count and scales it up; the picture must be the
    // one drawn at full resolution (the right way up, nothing missing), only softer.
    WindowOptions o = Options("KickScene");
    o.game.width = 1080;
    o.game.height = 1920;
    ASSERT_NO_FATAL_FAILURE(Open(o));
    for (int i = 0; i < 60; ++i) w.Step();
    Picture scaled = test::Shot(w);
    w.renderer().maxWorldPixels = 0;
    Picture full = test::Shot(w);
    ASSERT_EQ(scaled.width, full.width);
    ASSERT_EQ(scaled.height, full.height);
    double diff = 0;
    long n = 0;
    for (int y = 4; y < full.height - 4; y += 7)
        for (int x = 4; x < full.width - 4; x += 7) {
            Rgb a = At(scaled, x, y), b = At(full, x, y);
            diff += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            ++n;
        }
    EXPECT_LT(diff / (3.0 * n), 6.0) << "the scaled-up world differs from the full one";
    EXPECT_TRUE(SkyBlue(At(scaled, 20, full.height - 20))) << "sky at the top";
    Rgb grass = At(scaled, 20, 40);
    EXPECT_TRUE(grass.g > grass.r + 30 && grass.g > grass.b + 30) << "grass at the bottom";
}

TEST_F(RenderTest, TheNearerOfTwoBoxesHidesTheFartherWhereverTheWorldIsDrawn) {
    // A window small enough to have the world drawn straight into it gets a depth buffer; a larger one has
    // none (the world is drawn off screen with the target's depth), and with the off-screen target at full
    // size it still has none. In each, a red box in front of a blue one hides it, although the opaque meshes
    // are drawn nearest first (without a depth test the blue box would cover the red one).
    struct Case {
        int width, height;
        float maxWorldPixels;  // < 0: the renderer's default
        bool windowDepth;
    } cases[] = {{540, 960, -1, true}, {1080, 1920, -1, false}, {1080, 1920, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " max world pixels " +
                     std::to_string(c.maxWorldPixels));
        WindowOptions o = Options("KickScene");
        o.game.width = c.width;
        o.game.height = c.height;
        GameWindow w;  // a window of its own for each case
        std::string error;
        ASSERT_TRUE(w.Open(o, error)) << error;
        EXPECT_EQ(w.renderer().windowHasDepth(), c.windowDepth);
        if (c.maxWorldPixels >= 0) w.renderer().maxWorldPixels = c.maxWorldPixels;
        for (int i = 0; i < 5; ++i) w.Step();
        Engine& e = w.host().engine;
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        // On the line of sight through a point low on the screen, below the interface's panels.
        const Vector3 at(c.width * 0.5f, c.height * 0.3f, 0);
        Ray ray = cam->ScreenPointToRay(at);
        auto box = [&](const char* name, float distance, Color color) {
            GameObject* go = e.CreateObject(name);
            go->transform.SetPosition(ray.origin + ray.direction * distance);
            auto* r = go->AddComponent<Renderer>();
            r->mesh = MeshKind::Box;
            r->size = Vector3(1.5f);
            r->sharedMaterial = std::make_shared<Material>("Unlit", color);
        };
        box("TestNearBox", 3.f, {1, 0, 0, 1});
        box("TestFarBox", 6.f, {0, 0, 1, 1});
        Picture p = test::Shot(w);
        Rgb px = At(p, static_cast<int>(at.x), static_cast<int>(at.y));
        EXPECT_TRUE(px.r > 200 && px.g < 60 && px.b < 60) << "got " << px.r << "," << px.g << "," << px.b;
    }
}

TEST_F(RenderTest, AGeneratedPictureLeftOnlyOnTheGpuStillShows) {
    // Once uploaded, a picture generated from its name is let go of in memory: the ball's black patches on
    // white must still be drawn, frames later and after the picture was let go of (a texture lost with it
    // would show plain or black). A registered picture is never let go of, since it cannot be made again.
    ASSERT_NO_FATAL_FAILURE(Open(Options("KickScene")));
    for (int i = 0; i < 5; ++i) w.Step();
    EXPECT_EQ(Pictures::Version("ball"), 0u) << "the ball's pixels are still held after the upload";
    for (int i = 0; i < 120; ++i) {
        w.renderer().Invalidate();
        w.Step();
    }
    GameObject* ball = w.host().engine.Find("Ball");
    ASSERT_NE(ball, nullptr);
    Vector3 c = Camera::main()->WorldToScreenPoint(ball->transform.position());
    Picture p = test::Shot(w);
    int dark = 0, light = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
            Rgb px = At(p, static_cast<int>(c.x) + dx, static_cast<int>(c.y) + dy);
            dark += px.r < 70 && px.g < 70 && px.b < 70;
            light += px.r > 190 && px.g > 190 && px.b > 190;
        }
    EXPECT_GT(dark, 5) << "no black patches on the ball";
    EXPECT_GT(light, 20) << "no white on the ball";

    Picture mine;
    mine.width = mine.height = 2;
    mine.rgba.assign(16, 200);
    Pictures::Register("test_registered", mine);
    Pictures::ForgetGenerated("test_registered");
    EXPECT_NE(Pictures::Version("test_registered"), 0u);
    EXPECT_NE(Pictures::Find("test_registered"), nullptr);
}

TEST_F(RenderTest, LetteredFiguresHaveTheirRimAllRoundTheLetters) {
    // A shirt number (rim 4, every offset of the disc) and a count-down figure (rim 10, a coarser grid of
    // offsets), drawn on screen so that the renderer letters them. The letter's own coverage is read back from
    // its colour (the letter's colour over a dark rim); the alpha must be the largest coverage within the rim's
    // disc of offsets, as worked out here from that coverage, wherever the letters are.
    ASSERT_NO_FATAL_FAILURE(Open(Options("MainMenu")));
    const struct {
        const char* name;
        int rim;
    } cases[] = {{"number_8", 4}, {"countdown_3", 10}};
    float x = 200;
    for (const auto& c : cases) {
        GameObject* go = w.host().engine.CreateObject(std::string("Test_") + c.name);
        auto* im = go->AddComponent<Image>();
        im->sprite = c.name;
        im->rect = {x, 480, 160, 160};
        im->order = 9000;
        x += 200;
    }
    w.renderer().Invalidate();
    w.Step();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pic = Pictures::Find(c.name);
        ASSERT_NE(pic, nullptr) << "the figure was not lettered";
        const int rim = c.rim, step = std::max(1, rim / 3), W = pic->width, H = pic->height;
        ASSERT_GT(W, 2 * rim);
        ASSERT_GT(H, 2 * rim);
        // Coverage from the red channel: 25 + 230 x coverage (white letters and gold figures are both full red).
        std::vector<int> inner(static_cast<size_t>(W) * H);
        for (int i = 0; i < W * H; ++i)
            inner[i] = std::clamp(static_cast<int>(std::lround((pic->rgba[i * 4] - 25) * 255.0 / 230.0)), 0, 255);
        auto cov = [&](int px, int py) { return px < 0 || py < 0 || px >= W || py >= H ? 0 : inner[py * W + px]; };
        int solid = 0, rimOnly = 0, worst = 0;
        for (int y = 0; y < H; ++y)
            for (int px = 0; px < W; ++px) {
                int want = cov(px, y);
                for (int dy = -rim; dy <= rim; dy += step)
                    for (int dx = -rim; dx <= rim; dx += step)
                        if (dx * dx + dy * dy <= rim * rim) want = std::max(want, cov(px + dx, y + dy));
                const int alpha = pic->rgba[(y * W + px) * 4 + 3];
                worst = std::max(worst, std::abs(alpha - want));
                solid += cov(px, y) == 255;
                rimOnly += alpha == 255 && cov(px, y) < 20;
            }
        EXPECT_LE(worst, 3) << "a pixel's alpha is not the largest coverage within the rim";
        EXPECT_GT(solid, 100) << "no letter drawn";
        EXPECT_GT(rimOnly, solid / 4) << "no rim round the letters";
        EXPECT_EQ(pic->rgba[3], 0) << "the corner beyond the rim is not clear";
    }
}

TEST(MipLevels, EachLevelAveragesTheTexelsBelowItAndOddSizesFoldTheirLastRowIn) {
    // 4x2, rows 6 texels apart (the picture is a part of a wider one): one level of 2x1, then 1x1.
    std::vector<uint8_t> wide(6 * 2 * 4, 99);
    const int values[2][4] = {{0, 10, 20, 30}, {40, 50, 60, 70}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) wide[(y * 6 + x) * 4 + c] = static_cast<uint8_t>(values[y][x] + c);
    auto chain = gl::MipChain(wide.data(), 4, 2, 6);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].width, 2);
    EXPECT_EQ(chain[0].height, 1);
    EXPECT_EQ(chain[0].rgba[0], 25);  // (0 + 10 + 40 + 50) / 4
    EXPECT_EQ(chain[0].rgba[3], 28);
    EXPECT_EQ(chain[0].rgba[4], 45);  // (20 + 30 + 60 + 70) / 4
    EXPECT_EQ(chain[1].width, 1);
    EXPECT_EQ(chain[1].rgba[0], 35);
    // 3x3: the middle and last columns and rows fold into one texel, the whole picture's average.
    std::vector<uint8_t> odd(3 * 3 * 4);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c) odd[i * 4 + c] = static_cast<uint8_t>(i * 10);
    chain = gl::MipChain(odd.data(), 3, 3, 3);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].width, 1);
    EXPECT_EQ(chain[0].height, 1);
    EXPECT_EQ(chain[0].rgba[0], 40);
    // 1x5: levels of 1x2 (rows 0-1 and 2-4) and 1x1.
    std::vector<uint8_t> column(5 * 4);
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 4; ++c) column[i * 4 + c] = static_cast<uint8_t>(i * 30);
    chain = gl::MipChain(column.data(), 1, 5, 1);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].height, 2);
    EXPECT_EQ(chain[0].rgba[0], 15);  // (0 + 30) / 2
    EXPECT_EQ(chain[0].rgba[4], 90);  // (60 + 90 + 120) / 3
    EXPECT_EQ(chain[1].rgba[0], 53);  // (15 + 90) / 2, rounded
    EXPECT_TRUE(gl::MipChain(column.data(), 1, 1, 1).empty());
}

}  // namespace
}  // namespace tb
