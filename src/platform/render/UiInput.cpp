#include "platform/render/UiInput.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/input/Input.h"
#include "platform/render/DrawLists.h"

namespace tb {

namespace {
// None means no press is down; Cover means the press is down but nobody receives it.
enum class Owner { None, Match, Button, Slider, Cover };
// button is set only while the owner is Button, and slider only while it is Slider. Both are
// borrowed pointers that Forget and BeginFrame clear.
struct State {
    Owner owner = Owner::None;
    Button* button = nullptr;
    Slider* slider = nullptr;
    Vector2 pos{0.f};
};
State g;

struct ExtraTouch {
    int64_t id;
    Button* button;  // compared and written only while Alive
};
std::vector<ExtraTouch> g_extra;

// A recorded half-turn (see SetRecordedHalf).
bool g_matchTakes = false;
bool g_replaying = false;
bool g_recordedEvent = false;  // the event being routed is a recorded one
// The person's pointer while a recorded shot owns the pointer: held apart as a second finger is.
constexpr int64_t kPersonPointer = INT64_MIN;
bool PersonAside() { return g_replaying && !g_recordedEvent; }

// Still active and enabled; the element may have been freed, so it is only compared, never read.
bool Alive(const UiElement* el) { return el && Engine::HasCurrent() && DrawLists::elements().Contains(el); }

void DragSlider(Slider* s, const Vector2& screen) {
    Vector2 c = ScreenToCanvas(screen);
    const UiRect& r = s->rect;
    // rect.x is the centre, so the left edge is x - w / 2. For x = 540 and w = 200, a pointer at
    // 490 gives (490 - 440) / 200 = 0.25. The lower limit of 1 on the width avoids dividing by
    // zero.
    float f = std::clamp((c.x - (r.x - r.w / 2)) / std::max(1.f, r.w), 0.f, 1.f);
    s->SetValue(s->minValue + f * (s->maxValue - s->minValue));
}

// Sliding off the button clears held and sliding back sets it again, as the gesture still belongs
// to that button.
void UpdateHeld() {
    if (g.button) g.button->held = g.owner == Owner::Button && ButtonAt(g.pos) == g.button;
}
}  // namespace

UiElement* PointerTargetAt(const Vector2& screen) {
    if (!Engine::HasCurrent()) return nullptr;
    Vector2 p = ScreenToCanvas(screen);
    UiElement* best = nullptr;
    // The drawing order: by `order`, later objects above earlier ones of the same order.
    for (auto& e : DrawLists::elements().entries()) {
        UiElement* el = e.item;
        if (!el->rect.Contains(p.x, p.y)) continue;
        bool takes = false;
        if (As<Button>(el)) takes = true;
        else if (auto* s = As<Slider>(el)) takes = s->interactable;
        else if (auto* i = As<Image>(el)) takes = i->raycastTarget;
        if (takes && (!best || el->order >= best->order)) best = el;
    }
    return best;
}

void UiInput::PointerDown(const Vector2& at) {
    if (PersonAside()) {
        ExtraTouchDown(kPersonPointer, at);
        return;
    }
    Vector2 screen = at;
    if (observer) observer(0, screen);
    // A second press without a release (a lost event): the earlier gesture ends first (unobserved: it
    // follows from the press).
    if (g.owner != Owner::None) {
        auto keep = std::move(observer);
        observer = nullptr;
        PointerUp(g.pos);
        observer = std::move(keep);
    }
    g.pos = screen;
    UiElement* target = g_matchTakes ? nullptr : PointerTargetAt(screen);
    if (!target) {
        g.owner = Owner::Match;
        Input::PointerDownEvent(screen);
        return;
    }
    if (auto* b = As<Button>(target); b && b->interactable) {
        g.owner = Owner::Button;
        g.button = b;
        UpdateHeld();
    } else if (auto* s = As<Slider>(target)) {
        g.owner = Owner::Slider;
        g.slider = s;
        DragSlider(s, screen);
    } else {
        g.owner = Owner::Cover;
    }
}

void UiInput::PointerMove(const Vector2& at) {
    if (PersonAside()) {
        ExtraTouchMove(kPersonPointer, at);
        return;
    }
    Vector2 screen = at;
    if (observer) observer(1, screen);
    g.pos = screen;
    switch (g.owner) {
        case Owner::Match:
            // A panel, pop-up or ad that opened under the finger takes the rest of the gesture.
            if (!g_matchTakes && PointerTargetAt(screen)) {
                Input::PointerCancelEvent();
                g.owner = Owner::Cover;
            } else {
                Input::PointerMoveEvent(screen);
            }
            break;
        case Owner::Slider:
            if (Alive(g.slider)) DragSlider(g.slider, screen);
            break;
        case Owner::Button: UpdateHeld(); break;
        default: break;
    }
}

void UiInput::PointerUp(const Vector2& at) {
    if (PersonAside()) {
        ExtraTouchUp(kPersonPointer);
        return;
    }
    Vector2 screen = at;
    if (observer) observer(2, screen);
    g.pos = screen;
    const Owner owner = g.owner;
    Button* pressed = g.button;
    g = State{};
    g.pos = screen;
    if (owner == Owner::Match) {
        Input::PointerUpEvent(screen);
        return;
    }
    if (owner != Owner::Button || !pressed) return;
    pressed->held = false;
    // A tap: pressed and released on the same button, the same operation as a script's click.
    if (ButtonAt(screen) == pressed) pressed->Click();
}

void UiInput::BeginFrame() {
    switch (g.owner) {
        case Owner::Match:
            // A panel, pop-up or ad that opened under the finger takes the rest of the gesture.
            if (!g_matchTakes && PointerTargetAt(g.pos)) {
                Input::PointerCancelEvent();
                g.owner = Owner::Cover;
            }
            break;
        case Owner::Button:
            if (!Alive(g.button)) {
                g.button = nullptr;
                g.owner = Owner::Cover;
            } else {
                UpdateHeld();
            }
            break;
        case Owner::Slider:
            if (!Alive(g.slider)) {
                g.slider = nullptr;
                g.owner = Owner::Cover;
            }
            break;
        default: break;
    }
}

void UiInput::ExtraTouchDown(int64_t id, const Vector2& screen) {
    ExtraTouchUp(id);
    auto* b = As<Button>(PointerTargetAt(screen));
    if (!b || !b->interactable) return;
    b->held = true;
    g_extra.push_back({id, b});
}

void UiInput::ExtraTouchMove(int64_t id, const Vector2& screen) {
    for (auto& t : g_extra)
        if (t.id == id && Alive(t.button)) t.button->held = ButtonAt(screen) == t.button;
}

void UiInput::ExtraTouchUp(int64_t id) {
    for (auto it = g_extra.begin(); it != g_extra.end();) {
        if (it->id != id) {
            ++it;
            continue;
        }
        // The pointer's own press on the same button keeps it held.
        if (Alive(it->button) && !(g.owner == Owner::Button && g.button == it->button)) it->button->held = false;
        it = g_extra.erase(it);
    }
}

void UiInput::SetRecordedHalf(bool matchTakes, bool replaying) {
    if (g_replaying && !replaying) ExtraTouchUp(kPersonPointer);
    g_matchTakes = matchTakes;
    g_replaying = replaying;
}

void UiInput::RecordedPointer(int kind, const Vector2& screen) {
    g_recordedEvent = true;
    if (kind == 0) PointerDown(screen);
    else if (kind == 1) PointerMove(screen);
    else PointerUp(screen);
    g_recordedEvent = false;
}

void UiInput::Reset() {
    g = State{};
    g_extra.clear();
    g_matchTakes = false;
    g_replaying = false;
}

Button* UiInput::pressedButton() { return g.owner == Owner::Button ? g.button : nullptr; }
bool UiInput::matchOwnsPointer() { return g.owner == Owner::Match; }

void UiInput::Forget(UiElement* element) {
    g_extra.erase(
        std::remove_if(g_extra.begin(), g_extra.end(), [element](const ExtraTouch& t) { return t.button == element; }),
        g_extra.end());
    if (g.button == element) {
        g.button = nullptr;
        if (g.owner == Owner::Button) g.owner = Owner::Cover;
    }
    if (g.slider == element) {
        g.slider = nullptr;
        if (g.owner == Owner::Slider) g.owner = Owner::Cover;
    }
}

}  // namespace tb
