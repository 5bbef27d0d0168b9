#pragma once
// The application around the engine: quitting, and the identity of the installed game (its bundle identifier
// and platform name), which the start-up sets from the settings before any component wakes.
#include <string>

namespace tb {

class Application {
public:
    // Asks the program to end after the current frame; the runner saves the store and exits cleanly.
    static void Quit() { quit_ = true; }
    static bool quitRequested() { return quit_; }
    static void ResetQuit() { quit_ = false; }
    static inline std::string identifier = "com.topbins.freekick";
    static inline std::string platform = "Android";

private:
    static inline bool quit_ = false;
};

}  // namespace tb
