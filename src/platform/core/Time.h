#pragma once
// Game time. deltaTime is the real frame time capped at maximumDeltaTime, times timeScale.

namespace tb {

struct Time {
    static inline float deltaTime = 0;          // scaled frame time of the current frame
    static inline float unscaledDeltaTime = 0;  // real frame time of the current frame
    static inline double time = 0;              // scaled game time since start
    static inline double unscaledTime = 0;      // real time since start
    static inline float timeScale = 1;
    static inline float fixedDeltaTime = 0.008f;
    static inline float maximumDeltaTime = 0.2f;
    static inline long frameCount = 0;
    static inline bool inFixedStep = false;

    static void Reset() {
        deltaTime = unscaledDeltaTime = 0;
        time = unscaledTime = 0;
        timeScale = 1;
        fixedDeltaTime = 0.008f;
        maximumDeltaTime = 0.2f;
        frameCount = 0;
        inFixedStep = false;
    }
};

}  // namespace tb
