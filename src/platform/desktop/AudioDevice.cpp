#include "platform/audio/AudioDevice.h"

#include <SDL_audio.h>
#include <dlfcn.h>

namespace tb {

// ALSA prints its own lines to standard error while SDL looks for a device ("cannot find card '0'", ...),
// before the game can say in one line what that means. Its error handler is set to one that says nothing,
// in the same library SDL loads by name; the handle stays open so the handler stays. Without ALSA there is
// nothing to quiet.
namespace {
extern "C" void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void QuietAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(&QuietAlsaError);
}

int AudioDeviceChanges() { return SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE; }

// 512 samples at 44.1 kHz: about 12 ms a buffer.
int AudioDeviceSamples() { return 512; }

}  // namespace tb
