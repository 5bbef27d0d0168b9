/*
 * Holds the behaviour of the interface elements and the mapping between screen pixels and the
 * 1080x1920 canvas. Pointer lookups convert the screen point with ScreenToCanvas and then search
 * the DrawLists elements, which UiElement keeps up to date through its active state and
 * destructor. CurrentUiFrame works the layout out afresh from Screen and the stored insets, and
 * both conversions branch on its plain flag, so they stay inverse to each other.
 */
#include "platform/render/Ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/input/Input.h"
#include "platform/render/DrawLists.h"
#include "platform/render/UiInput.h"

namespace tb {

UiElement::~UiElement() { DrawLists::elements().Leave(this); }
void UiElement::OnActiveAndEnabledChanged() { DrawLists::elements().Follow(this); }

void Text::SetText(const std::string& value) {
    // Setting the same text again leaves no trace entry, so callers may do it every frame.
    if (value == text_) return;
    text_ = value;
    if (Trace::Active()) Trace::Emit("text", {{"name", gameObject()->name}, {"text", text_}});
}

void Slider::SetValue(float v) {
    // Sorting the limits lets a slider run backwards: minValue 10 and maxValue 0 still clamp to
    // 0..10.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = v < lo ? lo : (v > hi ? hi : v);
    if (wholeNumbers) v = std::round(v);
    // Compared after clamping and rounding, so dragging on past an end does not call back again.
    // value_ starts at 0, so a first SetValue(0) is silent too.
    if (v == value_) return;
    value_ = v;
    if (Trace::Active() && gameObject())
        Trace::Emit("slider", {{"name", gameObject()->name}, {"value", std::round(v * 1e4) / 1e4}});
    // Runs after value_ is stored, so the callback reads the new value, and setting that same
    // value from inside it returns at once.
    if (onValueChanged) onValueChanged(v);
}

void UiAnimation::Play() {
    progress = 0;
    // Counts every start, so a replay that cuts a running animation short can still be told apart.
    plays++;
}

void UiAnimation::Update() {
    if (progress >= 1) return;
    // Progress is a fraction of the duration: 0.1 s of a 0.5 s animation adds 0.2. A duration of
    // zero or less finishes on the next update.
    progress = duration > 0 ? std::min(1.f, progress + Time::deltaTime / duration) : 1.f;
}

void Button::OnDisable() {
    // A button that goes away in mid-press would otherwise still read as held.
    held = false;
    UiInput::Forget(this);
}

void Button::OnDestroy() {
    held = false;
    UiInput::Forget(this);
}

void Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return;
    if (onClick) onClick();
}

Slider* SliderAt(const Vector2& screen) {
    if (!Engine::HasCurrent()) return nullptr;
    Vector2 p = ScreenToCanvas(screen);
    Slider* best = nullptr;
    for (auto& e : DrawLists::elements().entries()) {
        auto* s = As<Slider>(e.item);
        // Using >= means that of two sliders with equal order the later one in the list wins.
        if (s && s->interactable && s->rect.Contains(p.x, p.y) && (!best || s->order >= best->order)) best = s;
    }
    return best;
}

namespace {
UiInsets gInsets;
}

void SetUiInsets(const UiInsets& insets) { gInsets = insets; }
const UiInsets& CurrentUiInsets() { return gInsets; }

UiFrame CurrentUiFrame() {
    const float W = static_cast<float>(Screen::width), H = static_cast<float>(Screen::height);
    UiFrame f;
    const bool noInsets = gInsets.left == 0 && gInsets.top == 0 && gInsets.right == 0 && gInsets.bottom == 0;
    // Cross-multiplied in integers so that an exact 9:16 screen counts as wide enough, with no
    // rounding in a ratio.
    f.plain = noInsets && (Screen::height <= 0 ||
                           static_cast<long>(Screen::width) * 1920 >= static_cast<long>(Screen::height) * 1080);
    if (f.plain) {
        f.scale = H > 0 ? H / 1920.f : 1.f;
        f.x = (W - 1080.f * f.scale) / 2;
        return f;
    }
    // The safe area; on a screen narrower than the reference the width decides, so nothing at the
    // reference's sides (the coins, the pause button) is cut off.
    const float w = std::max(1.f, W - gInsets.left - gInsets.right);
    const float h = std::max(1.f, H - gInsets.top - gInsets.bottom);
    // The tighter side decides. A 1080x2400 screen with a top inset of 100 leaves 1080x2300, so
    // the scale is 1 and y is 190.
    f.scale = std::min(h / 1920.f, w / 1080.f);
    f.x = gInsets.left + (w - 1080.f * f.scale) / 2;
    f.y = gInsets.bottom + (h - 1920.f * f.scale) / 2;
    return f;
}

Vector2 ScreenToCanvas(const Vector2& screen) {
    const UiFrame f = CurrentUiFrame();
    if (f.plain) {
        // This scale is canvas units per pixel, the inverse of f.scale. On 1920x1080 the canvas is
        // 3413.3 wide, so pixel 960 becomes 1706.7 - 1166.7 = 540, the reference's middle.
        float scale = Screen::height > 0 ? 1920.f / Screen::height : 1.f;
        float canvasW = Screen::width * scale;
        // The 1080-wide reference is centred horizontally.
        return Vector2(screen.x * scale - (canvasW - 1080.f) / 2, screen.y * scale);
    }
    return Vector2((screen.x - f.x) / f.scale, (screen.y - f.y) / f.scale);
}

Vector2 CanvasToScreen(const Vector2& canvas) {
    const UiFrame f = CurrentUiFrame();
    if (f.plain) {
        float scale = Screen::height > 0 ? 1920.f / Screen::height : 1.f;
        float canvasW = Screen::width * scale;
        return Vector2((canvas.x + (canvasW - 1080.f) / 2) / scale, canvas.y / scale);
    }
    return Vector2(f.x + canvas.x * f.scale, f.y + canvas.y * f.scale);
}

Button* ButtonAt(const Vector2& screen) {
    if (!Engine::HasCurrent()) return nullptr;
    Vector2 p = ScreenToCanvas(screen);
    Button* best = nullptr;
    for (auto& e : DrawLists::elements().entries()) {
        auto* b = As<Button>(e.item);
        if (b && b->interactable && b->rect.Contains(p.x, p.y) && (!best || b->order >= best->order)) best = b;
    }
    return best;
}

Button* FindButton(const std::string& objectName) {
    if (!Engine::HasCurrent()) return nullptr;
    for (auto& e : DrawLists::elements().entries()) {
        auto* b = As<Button>(e.item);
        // Takes the first match in list order, whatever its position or drawing order; a namesake
        // that is not interactable is passed over and the search goes on.
        if (b && b->gameObject()->name == objectName && b->interactable) return b;
    }
    return nullptr;
}

}  // namespace tb
