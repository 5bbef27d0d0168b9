// Whether the browser is on line (navigator.onLine); `mode` fixes the answer as on the desktop.
#include <emscripten.h>

#include "platform/net/Reachability.h"

namespace tb {

NetworkReachability Reachability::Current() {
    if (mode == "none") return NetworkReachability::NotReachable;
    if (mode == "lan") return NetworkReachability::ReachableViaLocalAreaNetwork;
    const int online =
        EM_ASM_INT({ return (typeof navigator == = "undefined" || navigator.onLine != = false) ? 1 : 0; });
    return online ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace tb
