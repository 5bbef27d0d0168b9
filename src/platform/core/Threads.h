#pragma once
// Whether this platform runs work on threads of its own. The desktop does; the browser build has no
// threads, and work meant for a worker runs on the main loop instead (when it is first waited for).

namespace tb {

bool WorkerThreadsAvailable();

}  // namespace tb
