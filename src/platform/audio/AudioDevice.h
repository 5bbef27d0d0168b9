#pragma once
// What differs between the platforms' sound devices, for the SDL audio backend.

namespace tb {

// Keeps the sound library's own error lines off standard error while SDL looks for a device (the desktop's
// ALSA); nothing to do where there is no ALSA, as in the browser.
void QuietAlsa();
// The changes of the asked-for device format that the mixer takes as they come (SDL_AUDIO_ALLOW_*): the
// desktop's rate and channels; in the browser also the sample format, since Web Audio mixes floats only
// and the mixer then writes them directly.
int AudioDeviceChanges();
// Samples per device buffer: the delay from a kick to its sound, and what closing the device waits for. Half of
// what the mixer suggests on the desktop; the browser's Web Audio keeps its usual size.
int AudioDeviceSamples();

}  // namespace tb
