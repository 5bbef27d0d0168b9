#pragma once
// Writes the first-run defaults of the stored progress once per installation and survives scene changes.
#include "platform/core/Engine.h"

namespace tb {

class GlobalScript : public Component {
public:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    static GlobalScript* Instance() { return instance; }

private:
    static inline GlobalScript* instance = nullptr;
};

}  // namespace tb
