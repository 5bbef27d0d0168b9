// The browser's sound is Web Audio: there is no ALSA to quiet (and no library to load by name).
#include "platform/audio/QuietAlsa.h"

namespace tb {

void QuietAlsa() {}

}  // namespace tb
