// The game in a real window (under xvfb-run in CI): screenshots with pixel statistics, real pointer and key
// events through the X server, resizes, focus, sound through SDL's dummy driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Pixels.h"
#include "WindowHarness.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Ui.h"
#include "shell/PopUpManager.h"

namespace tb {
namespace {

using test::At;
using test::Grass;
using test::Mouse;
using test::Rgb;
using test::ScreenOfCanvas;
using test::WindowTest;
using test::Yellow;

bool NearWhite(Rgb c) {
    return c.r > 170 && c.g > 170 && c.b > 170 && std::abs(c.r - c.g) < 30 && std::abs(c.g - c.b) < 30;
}

WindowOptions GameIn(const std::string& scene = "KickScene") {
    WindowOptions o = test::WindowGame(scene);
    o.soundDir = TOPBINS_SOUNDS_DIR;
    return o;
}

// Records what the window hands to the game: application pauses and the back key.
class Probe : public Component {
public:
    static inline std::vector<bool> pauses;
    static inline int backKeys = 0;
    void Update() override {
        if (Input::GetKeyDown(KeyCode::Escape)) ++backKeys;
    }
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
};

TEST_F(WindowTest, MatchLooksLikeAFootballGame) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn()));
    Text* label = nullptr;
    {
        GameObject* go = w.host().engine.CreateObject("TestLabel");
        label = go->AddComponent<Text>();
        label->rect = {540, 600, 700, 120};
        label->fontSize = 90;
        label->color = {1, 1, 0, 1};
        label->order = 1000;
        label->SetText("TOPBINS 42");
    }
    Frames(239);  // past the count-down
    Picture p = Shot("match.png");
    const int W = p.width, H = p.height;

    // The lower third is pitch, apart from the ball.
    int grass = 0, total = 0;
    for (int y = 0; y < H / 3; y += 2)
        for (int x = 0; x < W; x += 2, ++total) grass += Grass(At(p, x, y));
    EXPECT_GT(grass, total * 85 / 100) << grass << " of " << total;

    // The goal frame is drawn where the camera puts it: tops of the posts, the bar, a point down each post.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    int white = 0;
    const Vector3 frame[] = {{-3.72f, 2.4f, 0}, {3.72f, 2.4f, 0},  {0, 2.5f, 0},
                             {-1.8f, 2.5f, 0},  {-3.72f, 1.2f, 0}, {3.72f, 1.2f, 0}};
    for (const Vector3& q : frame) {
        Vector3 s = cam->WorldToScreenPoint(q);
        ASSERT_GT(s.z, 0);
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = NearWhite(At(p, static_cast<int>(s.x) + dx, static_cast<int>(s.y) + dy));
        white += found;
        EXPECT_TRUE(found) << "no white frame at " << s.x << "," << s.y;
    }
    // Off the frame, the same height above the bar is not white.
    Vector3 above = cam->WorldToScreenPoint({0, 3.5f, 0});
    EXPECT_FALSE(NearWhite(At(p, static_cast<int>(above.x), static_cast<int>(above.y))));

    // The label renders inside its rectangle and nowhere else around it.
    const float s = H / 1920.f, offX = (W - 1080 * s) / 2;
    const int x0 = static_cast<int>(offX + (540 - 350) * s), x1 = static_cast<int>(offX + (540 + 350) * s);
    const int y0 = static_cast<int>((600 - 60) * s), y1 = static_cast<int>((600 + 60) * s);
    int inside = 0, outside = 0;
    for (int y = y0 - 60; y <= y1 + 60; ++y)
        for (int x = 0; x < W; ++x) {
            if (!Yellow(At(p, x, y))) continue;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) ++inside;
            else ++outside;
        }
    EXPECT_GT(inside, 800);
    EXPECT_LT(outside, 10);
}

TEST_F(WindowTest, ScriptedKickMovesTheBall) {
    const std::string script = std::string(TOPBINS_GL_TEST_OUT) + "/kick.jsonl";
    {
        std::ofstream f(script);
        f << R"({"t":4.2,"kick":{"aim":[1.5,1.2,0],"up":300}})"
          << "\n";
    }
    WindowOptions o = GameIn();
    o.scriptFile = script;
    ASSERT_NO_FATAL_FAILURE(Open(o));
    Frames(239);
    Picture before = Shot("kick_before.png");
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(Kick::share, nullptr);
    Vector3 ball0 = cam->WorldToScreenPoint(Kick::share->_ball->position());
    Frames(30);
    Picture after = Shot("kick_after.png");
    EXPECT_TRUE(Count("\"event\":\"shoot\"")) << "no shot in the trace";
    // Where the ball lay there is pitch now, and the picture changed around it.
    Rgb was = At(before, static_cast<int>(ball0.x), static_cast<int>(ball0.y));
    Rgb now = At(after, static_cast<int>(ball0.x), static_cast<int>(ball0.y));
    EXPECT_FALSE(Grass(was));
    EXPECT_TRUE(Grass(now));
    // The ball is in the air towards the goal: its new screen point shows it.
    Vector3 ball1 = cam->WorldToScreenPoint(Kick::share->_ball->position());
    EXPECT_GT(glm::length(Vector2(ball1) - Vector2(ball0)), 40.f);
    int ballish = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            ballish += !Grass(At(after, static_cast<int>(ball1.x) + dx, static_cast<int>(ball1.y) + dy));
    EXPECT_GT(ballish, 5);
}

TEST_F(WindowTest, MouseDragKicksAndTapsPressButtons) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn()));
    Mouse mouse(w);
    ASSERT_TRUE(mouse.ok());
    Frames(239);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // A drag of 300 pixels up onto the goal's right side.
    Vector2 aim(cam->WorldToScreenPoint({2.0f, 1.0f, 0}));
    mouse.Drag(aim - Vector2(0, 300), aim);
    EXPECT_TRUE(Count("\"event\":\"shoot\"")) << "the drag did not kick";
    ASSERT_NE(Kick::share, nullptr);
    EXPECT_GT(Kick::share->_ball->velocity().z, 5.f);
    EXPECT_GT(Kick::share->_ball->velocity().x, 0.f);  // towards the right side

    // A tap on the pause button: pressed look while held, the button's operation on release.
    Button* pause = FindButton("PauseButton");
    ASSERT_NE(pause, nullptr);
    const Vector2 at = ScreenOfCanvas(pause->rect.x, pause->rect.y);
    Picture up = Shot("button_up.png");
    mouse.MoveTo(at);
    mouse.Press();
    Picture held = Shot("button_held.png");
    const int bx = static_cast<int>(at.x), by = static_cast<int>(at.y) - 12;
    Rgb cu = At(up, bx, by), ch = At(held, bx, by);
    EXPECT_LT(ch.r + ch.g + ch.b, cu.r + cu.g + cu.b - 40) << "no pressed look";
    mouse.Release();
    mouse.Settle();
    EXPECT_TRUE(Count("\"name\":\"PausePanel\",\"active\":true") || Count("\"active\":true,\"name\":\"PausePanel\""))
        << "the tap did not reach the pause button";

    // Escape is the back key.
    Probe::backKeys = 0;
    w.host().engine.CreateObject("Probe")->AddComponent<Probe>();
    w.Step();
    mouse.Escape();
    mouse.Settle();
    EXPECT_EQ(Probe::backKeys, 1);
}

// A real mouse drag over the open pause panel kicks nothing, then or after the game resumes.
TEST_F(WindowTest, DragOnThePausePanelLaunchesNothing) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn()));
    Mouse mouse(w);
    ASSERT_TRUE(mouse.ok());
    Frames(239);
    ASSERT_NE(FindButton("PauseButton"), nullptr);
    FindButton("PauseButton")->Click();
    w.Step();
    Picture paused = Shot("pause_panel.png");
    // Beside the panel's buttons, over the dimmed match.
    const Vector2 aim = Vector2(Camera::main()->WorldToScreenPoint({0.f, 1.0f, 0})) + Vector2(200, 0);
    mouse.Drag(aim - Vector2(0, 300), aim);
    ASSERT_NE(FindButton("ResumeButton"), nullptr);
    FindButton("ResumeButton")->Click();
    Frames(60);
    EXPECT_FALSE(Count("\"event\":\"shoot\"")) << "a drag on the pause panel kicked";
    ASSERT_NE(Kick::share, nullptr);
    EXPECT_LT(glm::length(Kick::share->_ball->velocity()), 0.5f);
    // The panel dims the match under it.
    Picture live = Shot("after_resume.png");
    Rgb d = At(paused, 20, 40), l = At(live, 20, 40);
    EXPECT_LT(d.r + d.g + d.b, (l.r + l.g + l.b) * 3 / 4) << "the pause panel does not dim the match";
}

// A click on the body of a pop-up presses nothing under it (here the menu's PLAY button).
TEST_F(WindowTest, ClickOnAPopUpBodyPressesNothingUnderIt) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn("MainMenu")));
    Mouse mouse(w);
    ASSERT_TRUE(mouse.ok());
    Frames(30);
    ASSERT_NE(PopUpManager::instance, nullptr);
    PopUpManager::instance->showRatingPopup();
    Frames(2);
    Shot("rating_popup.png");
    Button* play = nullptr;
    for (auto* b : w.host().engine.FindObjectsOfType<Button>())
        if (b->gameObject()->name == "PlayButton") play = b;
    ASSERT_NE(play, nullptr);
    // PLAY's centre lies under the pop-up's box, between its buttons.
    mouse.Click(ScreenOfCanvas(play->rect.x, play->rect.y) + Vector2(150, 0));
    Frames(40);
    EXPECT_EQ(w.host().engine.activeScene(), "MainMenu");
    EXPECT_FALSE(Count("\"event\":\"fade\"")) << "the click went through the pop-up";
    EXPECT_NE(w.host().engine.Find("PopUpCanvas"), nullptr) << "the pop-up stays until one of its buttons closes it";
}

// The back key in the main menu asks whether to quit; YES, clicked with the mouse, ends the window's loop.
TEST_F(WindowTest, YesOnTheQuitQuestionClosesTheGame) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn("MainMenu")));
    Mouse mouse(w);
    ASSERT_TRUE(mouse.ok());
    Frames(30);
    mouse.Escape();
    Frames(10);
    ASSERT_NE(PopUpManager::instance, nullptr);
    Button* yes = PopUpManager::instance->appQuitYesButton;
    ASSERT_TRUE(yes && yes->gameObject()->activeInHierarchy()) << "the back key opens the quit question";
    bool running = mouse.Click(ScreenOfCanvas(yes->rect.x, yes->rect.y));
    for (int i = 0; i < 10 && running; ++i) running = w.Step();
    EXPECT_FALSE(running) << "YES closed the question but the game went on";
}

TEST_F(WindowTest, PausePanelDimsTheMatchUnderItsBox) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn()));
    Mouse mouse(w);
    ASSERT_TRUE(mouse.ok());
    Frames(239);
    Picture before = Shot("pause_before.png");
    Button* pause = FindButton("PauseButton");
    ASSERT_NE(pause, nullptr);
    mouse.Click(ScreenOfCanvas(pause->rect.x, pause->rect.y));
    Frames(2);
    ASSERT_TRUE(w.host().engine.Find("PausePanel")) << "the tap did not pause";
    Picture after = Shot("pause_dimmed.png");

    auto light = [](Rgb c) { return c.r + c.g + c.b; };
    // Mean lightness of a region of the reference canvas (left/bottom/right/top).
    auto mean = [&](const Picture& p, float l, float b, float r, float t) {
        const Vector2 lo = ScreenOfCanvas(l, b), hi = ScreenOfCanvas(r, t);
        long sum = 0, n = 0;
        for (int y = static_cast<int>(lo.y); y < static_cast<int>(hi.y); y += 2)
            for (int xx = static_cast<int>(lo.x); xx < static_cast<int>(hi.x); xx += 2, ++n) sum += light(At(p, xx, y));
        return n ? static_cast<double>(sum) / n : 0.0;
    };
    auto at = [&](const Picture& p, float x, float y) {
        const Vector2 s = ScreenOfCanvas(x, y);
        return At(p, static_cast<int>(s.x), static_cast<int>(s.y));
    };
    // The pitch below the box and the strips beside it: clearly dimmed.
    const double pitchBefore = mean(before, 40, 40, 1040, 380), pitchAfter = mean(after, 40, 40, 1040, 380);
    EXPECT_GT(pitchBefore, 200);
    EXPECT_LT(pitchAfter, pitchBefore * 0.6) << pitchBefore << " -> " << pitchAfter;
    const double sideBefore = mean(before, 2, 600, 50, 1300), sideAfter = mean(after, 2, 600, 50, 1300);
    EXPECT_LT(sideAfter, sideBefore * 0.6) << sideBefore << " -> " << sideAfter;
    // Inside the box, between the buttons: the box's dark blue, whatever was behind.
    Rgb box = at(after, 130, 780);
    EXPECT_LT(light(box), 150);
    EXPECT_GT(box.b, box.r);
    // The panel's own buttons are not dimmed: the resume button is bright blue.
    Rgb resume = at(after, 540, 1070);
    EXPECT_GT(resume.b, 180);
    EXPECT_GT(resume.b, resume.r + 60);
}

TEST_F(WindowTest, ResizeIsARotationAndFocusIsThePause) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn()));
    Frames(5);
    Probe::pauses.clear();
    w.host().engine.CreateObject("Probe")->AddComponent<Probe>();
    w.Step();
    SDL_SetWindowSize(w.window(), 960, 540);
    for (int i = 0; i < 50 && Screen::width != 960; ++i) {
        SDL_Delay(10);
        w.Step();
    }
    EXPECT_EQ(Screen::width, 960);
    EXPECT_EQ(Screen::height, 540);
    Frames(2);
    ASSERT_NE(Kick::share, nullptr);
    EXPECT_EQ(Kick::share->orientation, ScreenOrientation::LandscapeLeft) << "the shot's factors were not recomputed";
    ASSERT_NE(Camera::main(), nullptr);
    EXPECT_EQ(Camera::main()->fieldOfView, 30.f);
    Picture land = Shot("landscape.png");
    EXPECT_EQ(land.width, 960);
    int grass = 0;
    for (int x = 0; x < 960; x += 4) grass += Grass(At(land, x, 40));
    EXPECT_GT(grass, 200);

    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = SDL_GetWindowID(w.window());
    ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    w.HandleEvent(ev);
    w.HandleEvent(ev);  // a second loss changes nothing
    ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    w.HandleEvent(ev);
    EXPECT_EQ(Probe::pauses, (std::vector<bool>{true, false}));
}

TEST_F(WindowTest, SoundsPlayThroughTheDummyDriver) {
    ASSERT_NO_FATAL_FAILURE(Open(GameIn()));
    ASSERT_TRUE(w.audio().isOpen()) << "SDL_AUDIODRIVER=dummy should give a device";
    const char* cues[] = {"Sound/shoot",
                          "Sound/goalkeeper_catch",
                          "Sound/whistle",
                          "Sound/crowd_goal",
                          "Sound/crowd_out",
                          "Sound/button",
                          "Sound/ball_hit_bar",
                          "Sound/ball_hit_net",
                          "Sound/ball_hit_player_wall",
                          "Sound/ball_hit_goal_signal",
                          "Sound/ball_hit_goal_extra_signal",
                          "Sound/BG_crowd",
                          "Sound/BG_Football_Menu",
                          "Sound/BG_Football_Fast"};
    GameObject* go = w.host().engine.CreateObject("Speakers");
    std::vector<AudioSource*> players;
    for (const char* cue : cues) {
        auto* a = go->AddComponent<AudioSource>();
        a->clip = Audio::Load(cue);
        EXPECT_GT(a->clip->length, 0.05f) << cue;
        EXPECT_LT(a->clip->length, 20.f) << cue;
        a->Play();
        EXPECT_TRUE(a->isPlaying()) << cue;
        players.push_back(a);
    }
    EXPECT_TRUE(w.audio().errors().empty()) << w.audio().errors().front();
    EXPECT_EQ(w.audio().channelsPlaying(), 14);
    // The click is short: it ends by itself; a stopped theme stops.
    SDL_Delay(300);
    EXPECT_FALSE(players[5]->isPlaying());
    players[12]->Stop();
    EXPECT_FALSE(players[12]->isPlaying());
    // The match's own cues reach the device: the whistle at the end of the count-down.
    Frames(240);
    EXPECT_TRUE(Count("\"clip\":\"Sound/whistle\""));
    EXPECT_TRUE(w.audio().errors().empty());
}

TEST_F(WindowTest, AClipIsLoadedWhenItFirstPlaysAndKeepsItsLength) {
    Open(GameIn());
    ASSERT_TRUE(w.audio().isOpen());
    const int loaded = w.audio().clipsLoaded();
    // Known by name and length before anything is decoded: the length comes from the file's header.
    auto clip = Audio::Load("Sound/crowd_goal");
    EXPECT_EQ(w.audio().clipsLoaded(), loaded);
    EXPECT_NEAR(clip->length, 3.6f, 0.05f);
    auto* player = w.host().engine.CreateObject("Speaker")->AddComponent<AudioSource>();
    player->clip = clip;
    player->Play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(w.audio().clipsLoaded(), loaded + 1);
    // Decoded, it lasts as long as its header said (the mixer's own reckoning now).
    EXPECT_NEAR(w.audio().ClipLength("Sound/crowd_goal"), clip->length, 0.002f);
    EXPECT_TRUE(w.audio().errors().empty());
}

TEST(WindowSound, NoDeviceMeansSilenceSaidOnce) {
    std::vector<std::string> lines;
    int hook = Debug::AddHook([&](LogLevel, const std::string& t) { lines.push_back(t); });
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.Open(TOPBINS_SOUNDS_DIR));
        EXPECT_NE(&Audio::Backend(), static_cast<AudioBackend*>(&audio));
    }
    if (old) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    Debug::RemoveHook(hook);
    int said = 0;
    for (auto& l : lines) said += l.find("plays silently") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST(WindowSound, ADeviceThatDoesNotOpenLeavesSilenceAndTheNextOnePlays) {
    // SDL's disk driver writes the mix to a file: one in a folder that does not exist cannot be opened, after
    // the audio subsystem itself has started. Closing ends the subsystem all the same, and a device that does
    // open afterwards gets the clip's samples.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    const std::string out = std::string(TOPBINS_GL_TEST_OUT) + "/disk-audio.raw";
    std::remove(out.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (std::string(TOPBINS_GL_TEST_OUT) + "/no-such-folder/audio.raw").c_str(), 1);
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.Open(TOPBINS_SOUNDS_DIR));
        EXPECT_NE(&Audio::Backend(), static_cast<AudioBackend*>(&audio));
        audio.Close();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the audio subsystem outlived the failed device";
    }
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    {
        SdlAudio audio;
        ASSERT_TRUE(audio.Open(TOPBINS_SOUNDS_DIR)) << "SDL's disk driver should give a device";
        Engine e;
        AudioSource* player = e.CreateObject("Speaker")->AddComponent<AudioSource>();
        player->clip = Audio::Load("Sound/shoot");
        player->Play();
        EXPECT_TRUE(audio.IsPlaying(*player));
        EXPECT_EQ(audio.channelsPlaying(), 1);
        SDL_Delay(400);
        player->Stop();
        audio.Close();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    if (old) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 4096u);
    EXPECT_NE(bytes.find_first_not_of('\0'), std::string::npos) << "the device got only silence";
}

TEST(WindowProgram, ScreenshotAndNoDisplay) {
    const std::string png = std::string(TOPBINS_GL_TEST_OUT) + "/program.png";
    std::remove(png.c_str());
    std::string cmd = std::string(TOPBINS_BINARY) + " --scene KickScene --data-dir " + TOPBINS_GL_TEST_OUT +
                      "/data --screenshot " + png + " --frames 3 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(png, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Picture p;
    std::string error;
    ASSERT_TRUE(DecodePicture(bytes.str(), p, error)) << error;
    EXPECT_EQ(p.width, 540);
    EXPECT_EQ(p.height, 960);

    // Without a display: one clear line and a failing status.
    std::string bad = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(TOPBINS_BINARY) + " --data-dir " +
                      TOPBINS_GL_TEST_OUT + "/data 2>&1";
    std::FILE* f = popen(bad.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    int status = pclose(f);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("cannot open a window"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST(WindowProgram, NoSoundDeviceIsOneLineWithoutAlsasOwn) {
    // ALSA asked for a card that is not there: the game says so once, and ALSA's own lines stay out.
    std::string cmd = "env SDL_AUDIODRIVER=alsa AUDIODEV=hw:97 " + std::string(TOPBINS_BINARY) +
                      " --scene MainMenu --size 270x480 --frames 2 --data-dir " + TOPBINS_GL_TEST_OUT +
                      "/data-alsa 2>&1 >/dev/null";
    std::FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    EXPECT_EQ(pclose(f), 0) << out;
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
    EXPECT_NE(out.find("no sound device"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST(Pictures, DecodeWhatWasWrittenAndRefuseTheRest) {
    Picture p;
    ASSERT_TRUE(GeneratePicture("goal_ring", p));
    const std::string path = std::string(TOPBINS_GL_TEST_OUT) + "/ring.png";
    ASSERT_TRUE(WritePng(path, p));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    ASSERT_TRUE(Pictures::Decode("downloaded_icon", bytes.str(), error)) << error;
    auto q = Pictures::Find("downloaded_icon");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->width, p.width);
    EXPECT_EQ(q->rgba, p.rgba);
    Picture junk;
    EXPECT_FALSE(DecodePicture(std::string("<html>not found</html>"), junk, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tb
