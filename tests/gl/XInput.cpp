/*
 * Fakes pointer, left button and Escape events over an X connection of its own, which the
 * destructor closes. Check ok() first, since the other calls use the display unchecked.
 */
#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tb {

namespace {
Display* D(void* p) { return static_cast<Display*>(p); }
}  // namespace

XInput::XInput() : display_(XOpenDisplay(nullptr)) {}
XInput::~XInput() {
    if (display_) XCloseDisplay(D(display_));
}
void XInput::Move(int x, int y) {
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(D(display_), -1, x, y, CurrentTime);
    XFlush(D(display_));
}
void XInput::Button(bool down) {
    XTestFakeButtonEvent(D(display_), 1, down ? True : False, CurrentTime);
    XFlush(D(display_));
}
void XInput::KeyEscape() {
    KeyCode code = XKeysymToKeycode(D(display_), XK_Escape);
    XTestFakeKeyEvent(D(display_), code, True, CurrentTime);
    XTestFakeKeyEvent(D(display_), code, False, CurrentTime);
    XFlush(D(display_));
}
// Unlike the flushes above, this waits until the server has handled every request; False keeps
// queued events.
void XInput::Sync() { XSync(D(display_), False); }

}  // namespace tb
