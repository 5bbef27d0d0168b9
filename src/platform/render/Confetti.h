#pragma once
// A burst of confetti over the canvas: the pieces rise from the element's rectangle, tumble and fall for
// `duration` seconds of real time. This is data only: the renderer works every piece out from `seed`, the
// piece's index and `age()`, so a burst costs nothing where nothing draws (headless it is one trace event).
#include <cstdint>

#include "platform/render/Ui.h"

namespace tb {

class Confetti : public UiElement {
public:
    static constexpr Kind kKind = Kind::Confetti;
    Confetti() : UiElement(kKind) {}
    int pieces = 90;
    float duration = 2.4f;
    uint32_t seed = 1;

    // Starts the burst (again, from its beginning); the trace gets `confetti` {name, pieces}.
    void Burst();
    // Seconds since the burst began, or a negative number when none runs.
    float age() const { return age_; }
    bool bursting() const { return age_ >= 0 && age_ < duration; }

    void Update() override;

private:
    float age_ = -1;
};

}  // namespace tb
