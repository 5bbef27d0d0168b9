#pragma once
// Real input through the X server (the XTest extension), as a player's mouse and keyboard make it. Kept apart
// from the game's headers: X11's macros clash with ordinary names.
namespace tb {

class XInput {
public:
    XInput();
    ~XInput();
    bool ok() const { return display_ != nullptr; }
    void Move(int x, int y);  // screen pixels, y down
    void Button(bool down);   // the left button
    void KeyEscape();
    void Sync();

private:
    void* display_;
};

}  // namespace tb
