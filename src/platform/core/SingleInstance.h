#pragma once
// The wake-up of a component that keeps one live copy in a static slot of its own (`share`, `instance`,
// `Instance`): the first copy to wake fills the slot and its object survives scene changes; a copy that wakes
// while the slot holds another destroys its object (at the end of the frame) and leaves the slot alone.
#include "platform/core/Engine.h"

namespace tb {

// True for the copy that now fills `slot`. A later copy returns false once its object is marked for
// destruction; with `deactivateCopy` it first turns its object off, so that nothing of it shows or runs until
// then.
template <class T>
bool WakeSingleInstance(T*& slot, T* self, bool deactivateCopy = false) {
    if (slot && slot != self) {
        if (deactivateCopy) self->gameObject()->SetActive(false);
        Engine::Current().Destroy(self->gameObject());
        return false;
    }
    slot = self;
    Engine::Current().DontDestroyOnLoad(self->gameObject());
    return true;
}

// Empties `slot` when it holds `self` (a destroyed copy never clears the live one's slot).
template <class T>
void ReleaseSingleInstance(T*& slot, const T* self) {
    if (slot == self) slot = nullptr;
}

}  // namespace tb
