// The tuning workshop: the match's pitch, goal, ball, cameras and keeper, with slider panels for the shot,
// the computer shooter and the keeper, the replay panel and the mode buttons. Reached with --scene Workshop.
#include <cstdio>

#include "match/keeper/GoalKeeperLevel.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/shot/TouchArea.h"
#include "platform/ui/UiKit.h"
#include "scenes/Scenes.h"
#include "workshop/WorkshopBench.h"

namespace tb {

namespace {

// Writes v with a fixed number of decimals, so 16.32 with three becomes "16.320"; snprintf cuts
// the text at 31 characters rather than run past buf.
std::string Number(float v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// One labelled slider of a panel, in row `row` (from the top); `apply` gets every new value.
void Row(Engine& e, GameObject* panel, const std::string& name, const std::string& caption, int row, float lo, float hi,
         float value, bool whole, std::function<void(float)> apply) {
    using namespace ui;
    // Row 0 sits at 1560 and each later row 78 lower, so row 7, the last one used below, lands at
    // 1560 - 546 = 1014.
    const float y = 1560 - 78.f * static_cast<float>(row);
    Label(e, panel, name + "Caption", {230, y, 400, 50}, caption, 30);
    Text* shown = Label(e, panel, name + "Value", {980, y, 160, 50}, Number(value, whole ? 0 : 3), 30);
    GameObject* obj = Panel(e, panel, name);
    auto* s = obj->AddComponent<Slider>();
    s->rect = {640, y, 420, 34};
    s->interactable = true;
    s->wholeNumbers = whole;
    s->minValue = lo;
    s->maxValue = hi;
    s->color = {0.3f, 0.8f, 1, 1};
    // The value is set while this function has attached no handler yet, so building a row never
    // calls apply: the slider shows its starting value, but the bench is not told of it. Attaching
    // the handler first could push every starting value into the match.
    s->SetValue(value);
    // The handler keeps a raw pointer to the value label, so the label must live as long as the
    // slider. apply is moved in because Row has long returned when a drag calls it.
    s->onValueChanged = [shown, whole, apply = std::move(apply)](float v) {
        shown->SetText(Number(v, whole ? 0 : 3));
        apply(v);
    };
}

}  // namespace

void BuildWorkshopScene(Engine& e) {
    using namespace ui;
    // The rig and the bench must be given the same spot, so it is named once here.
    const Vector2 spot(0, -22);
    MatchRig rig = BuildMatchRig(e, spot);
    // Null when the rig has no kick or one of another type; the two CPU rows then start from their
    // fallback values.
    auto* shooter = dynamic_cast<AI_Kicking*>(rig.kick);

    GameObject* canvas = e.CreateObject("Canvas");
    GameObject* hud = Panel(e, canvas, "WorkshopCanvas");
    e.CreateObject("TouchArea", hud)->AddComponent<TouchArea>();
    Label(e, hud, "WorkshopTitle", {540, 1860, 700, 60}, "WORKSHOP", 50);

    GameObject* benchObj = e.CreateObject("WorkshopBench");
    // The slider and button handlers below capture this raw pointer, so the bench must outlive
    // them.
    auto* bench = benchObj->AddComponent<WorkshopBench>();
    bench->shooter = shooter;
    bench->keeper = rig.keeper;
    bench->spot = spot;
    bench->status = Label(e, hud, "WorkshopStatus", {540, 1790, 900, 50}, "", 34);

    // Tuning panel: the shot, the computer shooter, the keeper.
    GameObject* tuning = Panel(e, hud, "TuningPanel");
    // The first four rows start from the kick's own constants, so the panel opens on the values in
    // force; the literals are used only when the rig has no kick.
    Kick* k = rig.kick;
    Row(e, tuning, "FactorUp", "LIFT", 0, 4, 30, k ? k->factorUpConstant : 16.32f, false,
        [bench](float v) { bench->SetShotFactor("up", v); });
    Row(e, tuning, "FactorDown", "DIP", 1, 1, 12, k ? k->factorDownConstant : 5.76f, false,
        [bench](float v) { bench->SetShotFactor("down", v); });
    Row(e, tuning, "FactorSide", "AIM SIDE", 2, 4, 30, k ? k->factorLeftRightConstant : 15.04f, false,
        [bench](float v) { bench->SetShotFactor("side", v); });
    Row(e, tuning, "FactorBend", "BEND", 3, 0, 2, k ? k->factorLeftRightMultiply : 0.8f, false,
        [bench](float v) { bench->SetShotFactor("bend", v); });
    Row(e, tuning, "ComputerDifficulty", "CPU AIM", 4, 0, 1, shooter ? shooter->_difficulty : 0.5f, false,
        [bench](float v) { bench->SetComputerDifficulty(v); });
    Row(e, tuning, "ComputerCurve", "CPU CURVE", 5, 0, 1, shooter ? shooter->_curveLevel : 0.f, false,
        [bench](float v) { bench->SetComputerCurve(v); });
    // The level arrives as a float, so 0.5 is added before the cast to round to the nearest whole:
    // 6.9999 gives 7, where a bare cast would give 6. This works because the range starts at 0.
    Row(e, tuning, "KeeperLevel", "KEEPER LEVEL", 6, 0, 13, 6, true,
        [bench](float v) { bench->SetKeeperLevel(static_cast<int>(v + 0.5f)); });
    Row(e, tuning, "FlyDistance", "FLY DISTANCE", 7, 0, 3, 1.5f, false, [bench](float v) { bench->SetFlyDistance(v); });

    // Replay panel and the modes.
    GameObject* replay = Panel(e, hud, "ReplayPanel");
    bench->replayStatus = Label(e, replay, "ReplayStatus", {540, 280, 700, 44}, "", 30);
    MakeButton(e, replay, "ReplayRecord", {150, 180, 230, 90}, "RECORD", [bench] { bench->Record(true); });
    MakeButton(e, replay, "ReplayPlay", {400, 180, 230, 90}, "PLAY", [bench] { bench->Play(); });
    MakeButton(e, replay, "ReplayStop", {650, 180, 230, 90}, "STOP", [bench] { bench->Stop(); });
    MakeButton(e, replay, "ReplayStep", {910, 180, 230, 90}, "STEP", [bench] { bench->Step(); });
    GameObject* modes = Panel(e, hud, "ModePanel");
    MakeButton(e, modes, "ModePlayer", {190, 70, 330, 90}, "YOU SHOOT",
               [bench] { bench->SetMode(WorkshopBench::Mode::Player); });
    MakeButton(e, modes, "ModeKeeperDemo", {540, 70, 330, 90}, "KEEPER DEMO",
               [bench] { bench->SetMode(WorkshopBench::Mode::KeeperDemo); });
    MakeButton(e, modes, "ModeShooterDemo", {890, 70, 330, 90}, "SHOOTER DEMO",
               [bench] { bench->SetMode(WorkshopBench::Mode::ShooterDemo); });
}

}  // namespace tb
