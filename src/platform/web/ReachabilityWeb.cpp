// Whether the browser is on line (navigator.onLine); `mode` fixes the answer as on the desktop.
// The JavaScript in this file (EM_ASM and EM_JS) is not C++: the formatter leaves the file as written.
// clang-format off
#include <emscripten.h>

#include "platform/net/Reachability.h"

namespace tb {

NetworkReachability Reachability::Current() {
    if (mode == "none") return NetworkReachability::NotReachable;
    if (mode == "lan") return NetworkReachability::ReachableViaLocalAreaNetwork;
    const int online = EM_ASM_INT({ return (typeof navigator === "undefined" || navigator.onLine !== false) ? 1 : 0; });
    return online ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace tb
// clang-format on
