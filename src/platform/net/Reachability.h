#pragma once
// Whether the device has a network: any interface other than loopback that is up and running. `mode`
// ("none", "lan" or "auto", the default) can fix the answer, for offline play and tests.
#include <string>

namespace tb {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Reachability {
public:
    static NetworkReachability Current();
    static inline std::string mode = "auto";
    static bool Reachable() { return Current() != NetworkReachability::NotReachable; }
};

}  // namespace tb
