/*
 * Collects raw pointer and key events in g_raw and copies them once a frame into g_frame, the
 * state that the queries read. The event functions write only g_raw, so an answer can change only
 * at BeginFrame or Reset, however many events arrive in between. Neither global has a lock, so
 * events and BeginFrame must not run at the same time on different threads.
 */
#include "platform/input/Input.h"

namespace tb {

namespace {
// held, left, right and pos carry over from frame to frame, while the SinceLatch flags and the
// events collect what happened since the last BeginFrame, which clears them.
struct RawState {
    bool held = false;
    bool pressedSinceLatch = false;
    bool releasedSinceLatch = false;
    Vector2 pos{0.f};
    bool escapeSinceLatch = false;
    bool left = false, right = false;
    std::vector<PointerEvent> events;
};
struct Latched {
    bool down = false, held = false, up = false, escape = false, left = false, right = false;
    Vector2 pos{0.f};
    std::vector<PointerEvent> events;
};
RawState g_raw;
Latched g_frame;
}  // namespace

const char* OrientationName(ScreenOrientation o) {
    return o == ScreenOrientation::Portrait ? "Portrait" : "LandscapeLeft";
}

void Input::PointerDownEvent(const Vector2& pos) {
    g_raw.held = true;
    g_raw.pressedSinceLatch = true;
    g_raw.pos = pos;
    g_raw.events.push_back({PointerEvent::Kind::Down, pos});
}
void Input::PointerMoveEvent(const Vector2& pos) {
    g_raw.pos = pos;
    // A move with nothing held updates the position but adds no event.
    if (g_raw.held) g_raw.events.push_back({PointerEvent::Kind::Move, pos});
}
void Input::PointerUpEvent(const Vector2& pos) {
    g_raw.held = false;
    g_raw.releasedSinceLatch = true;
    g_raw.pos = pos;
    g_raw.events.push_back({PointerEvent::Kind::Up, pos});
}
void Input::PointerCancelEvent() {
    // A cancel leaves releasedSinceLatch alone, so GetMouseButtonUp does not report it; only the
    // event list shows it.
    if (!g_raw.held) return;
    g_raw.held = false;
    g_raw.events.push_back({PointerEvent::Kind::Cancel, g_raw.pos});
}
void Input::KeyDownEvent(KeyCode key) {
    if (key == KeyCode::Escape) g_raw.escapeSinceLatch = true;
    else if (key == KeyCode::Left) g_raw.left = true;
    else g_raw.right = true;
}
void Input::KeyUpEvent(KeyCode key) {
    if (key == KeyCode::Left) g_raw.left = false;
    else if (key == KeyCode::Right) g_raw.right = false;
}

void Input::BeginFrame() {
    // A press and release between two latches give down and up both true and held false in the
    // same frame.
    g_frame.down = g_raw.pressedSinceLatch;
    g_frame.up = g_raw.releasedSinceLatch;
    g_frame.held = g_raw.held;
    g_frame.pos = g_raw.pos;
    g_frame.escape = g_raw.escapeSinceLatch;
    g_frame.left = g_raw.left;
    g_frame.right = g_raw.right;
    g_frame.events.swap(g_raw.events);
    // After the swap g_raw holds the previous frame's events; without this clear they would be
    // delivered again.
    g_raw.events.clear();
    g_raw.pressedSinceLatch = g_raw.releasedSinceLatch = g_raw.escapeSinceLatch = false;
}

void Input::Reset() {
    g_raw = RawState{};
    g_frame = Latched{};
}

bool Input::GetMouseButtonDown(int button) { return button == 0 && g_frame.down; }
bool Input::GetMouseButton(int button) { return button == 0 && g_frame.held; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && g_frame.up; }
Vector3 Input::mousePosition() { return Vector3(g_frame.pos, 0.f); }
const std::vector<PointerEvent>& Input::PointerEvents() { return g_frame.events; }
bool Input::GetKeyDown(KeyCode key) { return key == KeyCode::Escape && g_frame.escape; }
bool Input::GetKey(KeyCode key) {
    return key == KeyCode::Left ? g_frame.left : key == KeyCode::Right ? g_frame.right : false;
}

}  // namespace tb
