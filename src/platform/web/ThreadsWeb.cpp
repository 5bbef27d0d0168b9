// The browser build is made without threads: starting one would fail, and a std::async that fails to start
// its thread waits for it forever in this C++ library. Workers' jobs run on the main loop instead.
#include "platform/core/Threads.h"

namespace tb {

bool WorkerThreadsAvailable() { return false; }

}  // namespace tb
