#pragma once
// The application around the engine: quitting, and the bundle identifier of the installed game.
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
