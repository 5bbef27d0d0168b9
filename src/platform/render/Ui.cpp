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
    if (value == text_) return;
    text_ = value;
    if (Trace::Active()) Trace::Emit("text", {{"name", gameObject()->name}, {"text", text_}});
}

void Slider::SetValue(float v) {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = v < lo ? lo : (v > hi ? hi : v);
    if (wholeNumbers) v = std::round(v);
    if (v == value_) return;
    value_ = v;
    if (Trace::Active() && gameObject())
        Trace::Emit("slider", {{"name", gameObject()->name}, {"value", std::round(v * 1e4) / 1e4}});
    if (onValueChanged) onValueChanged(v);
}

void UiAnimation::Play() {
    progress = 0;
    plays++;
}

void UiAnimation::Update() {
    if (progress >= 1) return;
    progress = duration > 0 ? std::min(1.f, progress + Time::deltaTime / duration) : 1.f;
}

void Button::OnDisable() {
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
        if (s && s->interactable && s->rect.Contains(p.x, p.y) && (!best || s->order >= best->order)) best = s;
    }
    return best;
}

Vector2 ScreenToCanvas(const Vector2& screen) {
    float scale = Screen::height > 0 ? 1920.f / Screen::height : 1.f;
    float canvasW = Screen::width * scale;
    // The 1080-wide reference is centred horizontally.
    return Vector2(screen.x * scale - (canvasW - 1080.f) / 2, screen.y * scale);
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
        if (b && b->gameObject()->name == objectName && b->interactable) return b;
    }
    return nullptr;
}

}  // namespace tb
