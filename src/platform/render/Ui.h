#pragma once
// User-interface elements as scene components on a canvas laid out in a 1080x1920 reference frame.
#include <functional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/render/Render.h"

namespace tb {

// Rectangle in reference pixels: centre and size, origin bottom-left of the reference canvas.
struct UiRect {
    float x = 540, y = 960, w = 100, h = 100;
    bool Contains(float px, float py) const {
        return px >= x - w / 2 && px <= x + w / 2 && py >= y - h / 2 && py <= y + h / 2;
    }
};

// A plain panel, or the base of the elements below. Listed for drawing while active and enabled
// (platform/render/DrawLists.h).
class UiElement : public Component {
public:
    // What an element is, fixed when it is made, so that drawing and the pointer need not ask its type.
    enum class Kind { Panel, Text, Image, Button, Slider, Spinner, Confetti };
    UiElement() = default;
    ~UiElement() override;
    Kind kind() const { return kind_; }
    UiRect rect;
    Color color{1, 1, 1, 1};
    int order = 0;  // drawing order within the canvas

protected:
    explicit UiElement(Kind kind) : kind_(kind) {}
    void OnActiveAndEnabledChanged() override;

private:
    const Kind kind_ = Kind::Panel;
};

// A label. Every change of its text goes to the trace.
class Text : public UiElement {
public:
    static constexpr Kind kKind = Kind::Text;
    Text() : UiElement(kKind) {}
    const std::string& text() const { return text_; }
    void SetText(const std::string& value);
    float fontSize = 48;
    enum class Align { Left, Center, Right } align = Align::Center;

private:
    std::string text_;
};

class Image : public UiElement {
public:
    static constexpr Kind kKind = Kind::Image;
    Image() : UiElement(kKind) {}
    std::string sprite;      // resource path or generated picture name
    float fillAmount = 1.f;  // 0..1, horizontal fill
    // A picture that takes the pointer: a panel's backdrop or a pop-up's body. Nothing under it sees a press.
    bool raycastTarget = false;
};

class Button : public UiElement {
public:
    static constexpr Kind kKind = Kind::Button;
    Button() : UiElement(kKind) {}
    std::function<void()> onClick;
    bool interactable = true;
    // True while a press that began on this button is still down over it (a hold-to-walk control reads it).
    bool held = false;
    // The press a tap or a script click makes.
    void Click();
    void OnDisable() override;
    void OnDestroy() override;
};

// A horizontal bar or slider: value between minValue and maxValue.
class Slider : public UiElement {
public:
    static constexpr Kind kKind = Kind::Slider;
    Slider() : UiElement(kKind) {}
    float minValue = 0, maxValue = 1;
    bool interactable = false;  // a progress bar; true for a slider the player drags
    bool wholeNumbers = false;
    std::function<void(float)> onValueChanged;
    float value() const { return value_; }
    void SetValue(float v);

private:
    float value_ = 0;
};

// A short canned animation of a UI object (the goal banner, the count-down picture): Play restarts it.
// The drawing layer reads `progress` (0..1) to pop and fade the element.
class UiAnimation : public Component {
public:
    float duration = 1.f;
    float progress = 1.f;  // 1 when finished
    int plays = 0;
    void Play();
    void Update() override;
};

// The loading spinner: a ring of dots turning at `speed` degrees a second while active.
class Spinner : public UiElement {
public:
    static constexpr Kind kKind = Kind::Spinner;
    Spinner() : UiElement(kKind) {}
    float speed = 360;
};

// The element as the type it was made as, or null (its kind decides, no search of its type).
template <class T>
T* As(UiElement* el) {
    return el && el->kind() == T::kKind ? static_cast<T*>(el) : nullptr;
}

// The topmost active, interactable slider under a screen point, or null.
Slider* SliderAt(const Vector2& screen);

// The screen's safe area as insets in pixels from each edge (a notch, rounded corners, a home bar): the canvas
// keeps inside it while the world fills the whole screen. All zero on the desktop.
struct UiInsets {
    float left = 0, top = 0, right = 0, bottom = 0;
};
void SetUiInsets(const UiInsets& insets);
const UiInsets& CurrentUiInsets();

// Where the reference canvas lies on the screen: its scale and the screen pixel of its bottom-left corner.
// It fits the safe area's height, or its width where that is narrower than the reference, centred in it.
struct UiFrame {
    float scale = 1, x = 0, y = 0;
    bool plain = true;  // no insets and as wide as the reference or wider: scaled to the whole height
};
UiFrame CurrentUiFrame();

// Converts a screen pixel position to the reference canvas, and back.
Vector2 ScreenToCanvas(const Vector2& screen);
Vector2 CanvasToScreen(const Vector2& canvas);
// The topmost active, interactable button under a screen point, or null.
Button* ButtonAt(const Vector2& screen);
// The topmost active element that takes the pointer at a screen point (a button, an interactable slider or a
// backdrop picture), in drawing order; null where the pointer reaches the match.
UiElement* PointerTargetAt(const Vector2& screen);
// The active, interactable button on an object of that name, or null.
Button* FindButton(const std::string& objectName);

}  // namespace tb
