/*
 * Queues finished transfers under mutex_: FinishLocked stores the answer before listing the
 * request, and TakeFinished copies the list out and empties it.
 */
#include "platform/net/HttpWorker.h"

namespace tb {

std::vector<std::shared_ptr<WebRequest>> HttpWorker::TakeFinished() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<WebRequest>> out(finished_.begin(), finished_.end());
    finished_.clear();
    return out;
}

void HttpWorker::FinishLocked(const std::shared_ptr<WebRequest>& r, Answer a) {
    r->answer_ = std::move(a);
    finished_.push_back(r);
}

}  // namespace tb
