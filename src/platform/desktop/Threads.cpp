/*
 * Tells callers that the desktop can run work on threads.
 */
#include "platform/core/Threads.h"

namespace tb {

bool WorkerThreadsAvailable() { return true; }

}  // namespace tb
