#pragma once
// Pointer (left mouse button or first touch), keys and the screen. The window or the headless runner feeds
// raw events; the engine latches them once a frame, so a press is "down" for exactly one frame.
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace tb {

enum class ScreenOrientation { Portrait, LandscapeLeft };
const char* OrientationName(ScreenOrientation o);

struct Screen {
    static inline int width = 540;
    static inline int height = 960;
    static ScreenOrientation orientation() {
        return height >= width ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft;
    }
};

// Escape is the back key; Left and Right move a keeper a player steers (held as long as they are down).
enum class KeyCode { Escape, Left, Right };

// One raw pointer event; a frame keeps all of its events in order, so a swipe that begins and ends within
// one slow frame still reaches the game whole.
struct PointerEvent {
    enum class Kind { Down, Move, Up, Cancel } kind;
    Vector2 pos;
};

class Input {
public:
    // Raw events, from the window or the script. Positions in pixels, origin bottom-left, y up.
    static void PointerDownEvent(const Vector2& pos);
    static void PointerMoveEvent(const Vector2& pos);
    static void PointerUpEvent(const Vector2& pos);
    // The gesture was taken over by something drawn above the game: it ends with no release.
    static void PointerCancelEvent();
    static void KeyDownEvent(KeyCode key);
    static void KeyUpEvent(KeyCode key);

    // Called by the engine's input step.
    static void BeginFrame();
    static void Reset();

    static bool GetMouseButtonDown(int button);  // pressed in this frame
    static bool GetMouseButton(int button);      // held
    static bool GetMouseButtonUp(int button);    // released in this frame
    static Vector3 mousePosition();
    // This frame's pointer events, in the order they happened.
    static const std::vector<PointerEvent>& PointerEvents();
    static bool GetKeyDown(KeyCode key);  // Escape: pressed in this frame
    static bool GetKey(KeyCode key);      // Left, Right: held
};

}  // namespace tb
