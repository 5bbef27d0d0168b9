/*
 * Turns the shot controller's touch input on while active and off when disabled.
 */
#include "match/shot/TouchArea.h"

#include "match/shot/Kick.h"

namespace tb {

void TouchArea::Update() {
    if (Kick::share && !Kick::share->_enableTouch) Kick::share->enableTouch();
}

void TouchArea::OnDisable() {
    if (Kick::share) Kick::share->disableTouch();
}

}  // namespace tb
