#pragma once
// Keeps the sound library's own error lines off standard error while SDL looks for a device (the desktop's
// ALSA); nothing to do where there is no ALSA, as in the browser.

namespace tb {

void QuietAlsa();

}  // namespace tb
