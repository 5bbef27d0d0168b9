#pragma once
// The pointer's router: every press goes to the topmost element that takes the pointer at that point (a
// button, an interactable slider, a panel's backdrop, an ad), and only a press that lands on none of them
// reaches the match through Input. The press keeps its owner until it is released, so a drag that starts on
// a panel never turns into a shot, and a swipe on the match is cut off when a panel opens under the finger.
// The window and the headless runner both feed raw pointer events here.
#include <functional>
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/render/Ui.h"

namespace tb {

class UiInput {
public:
    // Sees every raw pointer event before it is routed (0 down, 1 move, 2 up), and may move its point (a
    // recorded run keeps them, on the screen).
    static inline std::function<void(int kind, Vector2& screen)> observer;
    static void PointerDown(const Vector2& screen);
    static void PointerMove(const Vector2& screen);
    static void PointerUp(const Vector2& screen);
    // Once a frame, before the input step: drops a press whose owner went away and cuts a match swipe that
    // something now covers.
    static void BeginFrame();
    static void Reset();

    static Button* pressedButton();
    static bool matchOwnsPointer();

    // A touch beside the pointer's (a second finger on a phone) only holds a button: "<" or ">" held by the
    // keeper's player while the shooter's finger swipes. It never reaches the match nor clicks.
    static void ExtraTouchDown(int64_t id, const Vector2& screen);
    static void ExtraTouchMove(int64_t id, const Vector2& screen);
    static void ExtraTouchUp(int64_t id);

    // An online duel's half-turn is played from recorded input, here and in the verifier on an empty screen:
    // while `matchTakes` is set every press of the pointer is the match's wherever it lands, and nothing that
    // opens cuts it. While `replaying` is set the pointer is a recorded shot's, handed in by RecordedPointer,
    // and the person's own pointer only holds buttons (the keeper's "<" and ">"), as a second finger does.
    static void SetRecordedHalf(bool matchTakes, bool replaying);
    // A recorded pointer event (0 down, 1 move, 2 up), routed as the window's pointer is.
    static void RecordedPointer(int kind, const Vector2& screen);

    // Called by a button that is disabled or destroyed while pressed.
    static void Forget(UiElement* element);
};

}  // namespace tb
