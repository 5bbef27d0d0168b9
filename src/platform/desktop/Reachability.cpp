/*
 * Answers from a forced mode of "none" or "lan" first, else reports a local network when some
 * interface other than loopback is up and running; nothing is sent, so a network without internet
 * access still counts.
 */
#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <string>

namespace tb {

NetworkReachability Reachability::Current() {
    if (mode == "none") return NetworkReachability::NotReachable;
    if (mode == "lan") return NetworkReachability::ReachableViaLocalAreaNetwork;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool up = false;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK)) up = true;
    freeifaddrs(list);
    return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace tb
