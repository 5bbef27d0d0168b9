// The browser's sound is Web Audio: no ALSA to quiet (and no library to load by name), and a device that
// mixes 32-bit floats at the page's own rate, which the mixer takes as it is.
#include <SDL_audio.h>

#include "platform/audio/AudioDevice.h"

namespace tb {

void QuietAlsa() {}

int AudioDeviceChanges() {
    return SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE;
}

int AudioDeviceSamples() { return 1024; }

}  // namespace tb
