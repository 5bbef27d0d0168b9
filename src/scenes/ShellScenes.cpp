// The menus around the match: the splash screen, the main menu, the level select and the loading screen,
// in build order, and the single-instance companions that come along from the splash screen.
#include <algorithm>

#include "match/level/GlobalScript.h"
#include "match/setpiece/DuelTurnBadge.h"
#include "platform/audio/Audio.h"
#include "platform/store/Store.h"
#include "platform/ui/UiKit.h"
#include "platform/ads/AdService.h"
#include "monetization/Config.h"
#include "monetization/Setup.h"
#include "scenes/Scenes.h"
#include "shell/LoadingManager.h"
#include "shell/LoadingMenu.h"
#include "shell/MenuManager.h"
#include "shell/MusicManager.h"
#include "shell/PopUpManager.h"
#include "shell/RatingManager.h"
#include "shell/SelectLevelManager.h"
#include "shell/SoundController.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {

using ui::Cover;
using ui::Label;
using ui::Layer;
using ui::MakeButton;
using ui::Panel;
using ui::Picture;

constexpr Color kBackdrop{0.06f, 0.22f, 0.12f, 1};
constexpr Color kTitle{1.f, 0.86f, 0.2f, 1};
constexpr int kLevels = 6;
constexpr UiRect kScreen{540, 960, 1080, 1920};

void ButtonClick() {
    if (auto* s = Engine::Current().FindObjectOfType<SoundController>()) s->ButtonSoundClip();
}

// The privacy-policy alert and the general pop-up, on one object that survives scene changes. The alert is
// its first child.
void BuildPopUpManager(Engine& e) {
    GameObject* root = e.CreateObject("PopUpManager");
    auto* pm = root->AddComponent<PopUpManager>();

    GameObject* alert = Panel(e, root, "PrivacyPolicyAlert", false);
    Cover(e, alert, "PrivacyPolicyShade", {0, 0, 0, 0.6f});
    Picture(e, alert, "PrivacyPolicyBox", {540, 960, 900, 900}, {0.12f, 0.16f, 0.24f, 0.97f});
    Label(e, alert, "PrivacyPolicyHeadingText", {540, 1300, 820, 110}, "PRIVACY POLICY", 64)->color = kTitle;
    Label(e, alert, "PrivacyPolicyMessageText", {540, 1110, 800, 260},
          "We and our advertising partners use device identifiers to show ads. Please read and accept our privacy "
          "policy.",
          40);
    MakeButton(e, alert, "AcceptPolicyButton", {540, 880, 620, 130}, "ACCEPT", [pm] {
        pm->ButtonMethods("AcceptPolicy");
        ButtonClick();
    });
    MakeButton(e, alert, "ShowPrivacyPolicyButton", {540, 730, 620, 120}, "READ POLICY", [pm] {
        pm->ButtonMethods("ShowPrivacyPolicy");
        ButtonClick();
    });
    MakeButton(e, alert, "ClosePolicyPanelButton", {540, 590, 620, 110}, "CLOSE", [pm] {
        pm->ButtonMethods("ClosePolicyPanel");
        ButtonClick();
    });
    Layer(alert, 900);

    GameObject* canvas = Panel(e, root, "PopUpCanvas", false);
    Cover(e, canvas, "PopUpShade", {0, 0, 0, 0.6f});
    // Tall enough for the three rating buttons below the message.
    Picture(e, canvas, "PopUpBox", {540, 945, 900, 810}, {0.12f, 0.16f, 0.24f, 0.97f});
    pm->popUpCanvas = canvas;
    pm->popUpHeadingText = Label(e, canvas, "PopUpHeadingText", {540, 1240, 820, 110}, "", 64);
    pm->popUpHeadingText->color = kTitle;
    pm->popUpMessageText = Label(e, canvas, "PopUpMessageText", {540, 1060, 800, 240}, "", 44);
    pm->okButton = MakeButton(e, canvas, "OKButton", {540, 760, 400, 130}, "OK", [pm] {
        pm->OKPressed();
        ButtonClick();
    });
    pm->appQuitYesButton = MakeButton(e, canvas, "YesButton", {330, 760, 340, 130}, "YES", [pm] {
        ButtonClick();
        pm->quitGame();
    });
    pm->appQuitNoButton = MakeButton(e, canvas, "NoButton", {750, 760, 340, 130}, "NO", [pm] {
        pm->OKPressed();
        ButtonClick();
    });
    // No operation belongs to "later": it only closes the prompt.
    pm->rateYesButton = MakeButton(e, canvas, "RateYesButton", {540, 870, 620, 100}, "RATE NOW", [pm] {
        pm->RatingYesPressed();
        ButtonClick();
    });
    pm->rateLaterButton = MakeButton(e, canvas, "RateLaterButton", {540, 750, 620, 100}, "LATER", [pm] {
        pm->OKPressed();
        ButtonClick();
    });
    pm->rateNeverButton = MakeButton(e, canvas, "RateNeverButton", {540, 630, 620, 100}, "NEVER", [pm] {
        pm->RatingNeverPressed();
        ButtonClick();
    });
    Layer(canvas, 950);
}

}  // namespace

// First-run defaults, music, interface sounds, pop-ups and the ad controller: built by the splash screen
// and carried through every later scene. A scene started on its own (--scene) builds the ones that are
// missing; the match started on its own leaves out the pop-ups and the ads (and with them every clock- and
// network-dependent event), so its trace depends only on the seed and the script.
void BuildCompanions(Engine& e, bool withPopUpsAndAds) {
    if (!GlobalScript::Instance()) e.CreateObject("GlobalScript")->AddComponent<GlobalScript>();
    if (!MusicManager::instance) {
        GameObject* m = e.CreateObject("MusicManager");
        auto* player = m->AddComponent<AudioSource>();
        player->volume = 0.6f;
        auto* mm = m->AddComponent<MusicManager>();
        mm->songs = {Audio::Load("Sound/BG_Football_Menu"), Audio::Load("Sound/BG_Football_Fast")};
    }
    if (!SoundController::instance) {
        GameObject* s = e.CreateObject("SoundController");
        s->AddComponent<AudioSource>();
        auto* sc = s->AddComponent<SoundController>();
        sc->buttons = Audio::Load("Sound/button");
        sc->WhistleClip = Audio::Load("Sound/whistle");
    }
    if (withPopUpsAndAds && !PopUpManager::instance) BuildPopUpManager(e);
    if (withPopUpsAndAds && !AdService::Instance) AddMonetization(e);
}

void BuildAudioSwitches(Engine& e, GameObject* parent, float y, float xSound, float xMusic, float width) {
    auto caption = [](const char* what, bool on) { return std::string(what) + (on ? " ON" : " OFF"); };
    auto textOf = [](Button* b) {
        GameObject* t = b->gameObject()->FindChild(b->gameObject()->name + "Text");
        return t ? t->GetComponent<Text>() : nullptr;
    };
    Button* sound =
        MakeButton(e, parent, "SoundButton", {xSound, y, width, 100}, caption("SOUND", SoundController::SoundOn()), [] {});
    Button* music =
        MakeButton(e, parent, "MusicButton", {xMusic, y, width, 100}, caption("MUSIC", SoundController::MusicOn()), [] {});
    Text* soundText = textOf(sound);
    Text* musicText = textOf(music);
    for (Text* t : {soundText, musicText})
        if (t) t->fontSize = width < 300 ? 34 : 40;  // "SOUND OFF" on one line
    // The click sounds after the switch: switching the sound off is silent, switching it on is heard.
    sound->onClick = [=] {
        SoundController::SetSoundOn(!SoundController::SoundOn());
        if (soundText) soundText->SetText(caption("SOUND", SoundController::SoundOn()));
        ButtonClick();
    };
    music->onClick = [=] {
        SoundController::SetMusicOn(!SoundController::MusicOn());
        if (musicText) musicText->SetText(caption("MUSIC", SoundController::MusicOn()));
        ButtonClick();
    };
}

namespace {

Spinner* MakeSpinner(Engine& e, GameObject* parent, const UiRect& rect) {
    GameObject* go = e.CreateObject("LoadingBar", parent);
    go->traceActivation = true;
    auto* sp = go->AddComponent<Spinner>();
    sp->rect = rect;
    sp->color = {1, 1, 1, 0.9f};
    return sp;
}

void BuildSplash(Engine& e) {
    GameObject* canvas = e.CreateObject("SplashCanvas");
    Picture(e, canvas, "SplashBackground", kScreen, kBackdrop);
    Label(e, canvas, "TitleText", {540, 1250, 1000, 220}, "TOPBINS", 170)->color = kTitle;
    Label(e, canvas, "SubtitleText", {540, 1060, 1000, 100}, "FREE KICK FOOTBALL", 60);
    Spinner* bar = MakeSpinner(e, canvas, {540, 480, 140, 140});
    Label(e, canvas, "LoadingText", {540, 340, 800, 80}, "LOADING...", 44);
    auto* lm = e.CreateObject("LoadingMenu")->AddComponent<LoadingMenu>();
    lm->LoadingBar = bar->gameObject();
    BuildCompanions(e);
}

void BuildMainMenu(Engine& e) {
    BuildCompanions(e);
    GameObject* manager = e.CreateObject("MenuManager");
    auto* mm = manager->AddComponent<MenuManager>();
    manager->AddComponent<RatingManager>();

    GameObject* canvas = e.CreateObject("MainMenuCanvas");
    Picture(e, canvas, "MenuBackground", kScreen, kBackdrop);
    Label(e, canvas, "TitleText", {540, 1500, 1000, 220}, "TOPBINS", 170)->color = kTitle;
    Label(e, canvas, "SubtitleText", {540, 1330, 1000, 90}, "FREE KICK FOOTBALL", 56);
    MakeButton(e, canvas, "DailyButton", {540, 1175, 560, 130}, "DAILY", [mm] { mm->DailyButtonPressed(); })
        ->gameObject()
        ->SetActive(e.HasScene(MenuManager::kDailyScene));
    MakeButton(e, canvas, "PlayButton", {540, 1000, 560, 170}, "PLAY", [mm] { mm->PlayButtonPressed(); });
    Button* duel = MakeButton(e, canvas, "DuelButton", {540, 800, 560, 140}, "DUEL", [mm] { mm->DuelButtonPressed(); });
    duel->gameObject()->SetActive(e.HasScene(MenuManager::kDuelScene));
    // An online duel waiting for this player: a badge on the duel's button, shown when the service says so.
    if (e.HasScene(MenuManager::kDuelScene)) {
        auto* badge = manager->AddComponent<DuelTurnBadge>();
        badge->baseUrl = monetization::PublisherBase();
        Button* turn = MakeButton(e, canvas, "YourTurnButton", {800, 880, 300, 76}, "YOUR TURN", [badge] {
            ButtonClick();
            badge->Pressed();
        });
        turn->color = {0.86f, 0.2f, 0.16f, 1};
        badge->button = turn->gameObject();
        if (GameObject* t = turn->gameObject()->FindChild("YourTurnButtonText")) {
            badge->caption = t->GetComponent<Text>();
            badge->caption->fontSize = 34;
        }
        Layer(turn->gameObject(), 5);
        turn->gameObject()->SetActive(false);
    }
    MakeButton(e, canvas, "MoreButton", {540, 620, 560, 130}, "MORE GAMES", [mm] {
        mm->MoreButtonPressed();
        ButtonClick();
    });
    MakeButton(e, canvas, "RateUsButton", {540, 450, 560, 130}, "RATE US", [mm] {
        mm->RateUsButtonPressed();
        ButtonClick();
    });
    MakeButton(e, canvas, "PrivacyButton", {540, 280, 560, 120}, "PRIVACY", [mm] {
        mm->PrivacyButtonPressed();
        ButtonClick();
    });
    // Top right, beside the cross-promotion icon: the bottom of the menu is the banner ad's.
    BuildAudioSwitches(e, canvas, 1836, 680, 940, 250);
}

void BuildSelectLevel(Engine& e) {
    BuildCompanions(e);
    auto* sl = e.CreateObject("SelectLevelManager")->AddComponent<SelectLevelManager>();

    GameObject* canvas = e.CreateObject("SelectLevelCanvas");
    Picture(e, canvas, "SelectLevelBackground", kScreen, kBackdrop);
    Label(e, canvas, "SelectLevelText", {540, 1640, 1000, 150}, "SELECT LEVEL", 100)->color = kTitle;
    for (int n = 1; n <= kLevels; ++n) {
        const float x = (n % 2 == 1) ? 300.f : 780.f;
        const float y = 1300.f - 330.f * static_cast<float>((n - 1) / 2);
        const std::string name = "Level" + std::to_string(n);
        Button* b = MakeButton(e, canvas, name + "Button", {x, y, 380, 270}, std::to_string(n),
                               [sl, n] { sl->LevelButtonPressed(n); });
        if (GameObject* caption = b->gameObject()->FindChild(name + "ButtonText")) {
            Text* number = caption->GetComponent<Text>();
            number->fontSize = 110;
            number->rect.y = y + 25;
        }
        // The best stars under the number, and a tick in a green disc at the corner of a completed level.
        Text* stars = Label(e, canvas, name + "Stars", {x, y - 78, 360, 70}, "", 56, 1);
        stars->color = kTitle;
        sl->StarsText.push_back(stars);
        Image* done = Picture(e, canvas, name + "Completed", {x + 160, y + 105, 92, 92}, {0.2f, 0.72f, 0.32f, 1}, 1);
        done->sprite = "icon_disc";
        Label(e, done->gameObject(), name + "CompletedTick", {x + 160, y + 103, 92, 92}, "\u2713", 62, 2);
        sl->CompletedMark.push_back(done->gameObject());
        // The lock: a shade over the button with its own word; hidden at start for open levels. The shade is
        // a picture with the button's rounded corners, so nothing dark shows outside them.
        Image* shade = Picture(e, canvas, name + "Lock", {x, y, 380, 270}, {0.05f, 0.05f, 0.08f, 0.72f});
        shade->sprite = "rounded_380x270";
        GameObject* lock = shade->gameObject();
        Label(e, lock, name + "LockText", {x, y - 80, 360, 80}, "LOCKED", 44)->color = {1, 0.8f, 0.3f, 1};
        Layer(lock, 10);
        sl->LockIcon.push_back(lock);
    }
    MakeButton(e, canvas, "BackButton", {540, 250, 460, 130}, "BACK", [sl] { sl->BackButtonPressed(); });
}

void BuildLoading(Engine& e) {
    BuildCompanions(e);
    GameObject* canvas = e.CreateObject("LoadingCanvas");
    Picture(e, canvas, "LoadingBackground", kScreen, kBackdrop);
    const int level = StoreKeys::CurrentLevel();
    Label(e, canvas, "LevelText", {540, 1250, 1000, 160}, "LEVEL " + std::to_string(level), 120)->color = kTitle;
    Spinner* bar = MakeSpinner(e, canvas, {540, 860, 200, 200});
    // The renderer spins the picture at this rate; the loading screen turns the object itself, 5 degrees a frame.
    bar->speed = 300;
    Label(e, canvas, "LoadingText", {540, 640, 800, 90}, "LOADING...", 52);
    auto* lm = e.CreateObject("LoadingManager")->AddComponent<LoadingManager>();
    lm->LoadingBar = bar->gameObject();
}

}  // namespace

void RegisterShellScenes(Engine& engine) {
    // Build order matters: the splash screen starts the game, and "MainMenu" is the scene at build index 1.
    engine.RegisterScene("Splash", BuildSplash);
    engine.RegisterScene("MainMenu", BuildMainMenu);
    engine.RegisterScene("SelectLevel", BuildSelectLevel);
    engine.RegisterScene("Loading", BuildLoading);
}

}  // namespace tb
