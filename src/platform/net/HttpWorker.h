#pragma once
// The transfer backend behind WebRequest: libcurl on a worker thread on the desktop
// (src/platform/desktop/HttpCurl.cpp), the browser's fetch on the web (src/platform/web/HttpFetch.cpp).
// Either way a finished transfer's answer is written under AnswerMutex and handed to the main loop only
// through TakeFinished, in the order the transfers finished.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/Http.h"

namespace tb {

class HttpWorker {
public:
    // This build's backend; the backend's file defines it.
    static HttpWorker& Get();
    virtual ~HttpWorker() = default;

    // Starts the transfer; the backend keeps a reference until the answer is taken.
    virtual void Submit(std::shared_ptr<WebRequest> r) = 0;
    // Ends every transfer (as a connection error) and stops the backend; the next Submit starts it again.
    virtual void Stop() = 0;

    // The finished requests, in the order they finished.
    std::vector<std::shared_ptr<WebRequest>> TakeFinished();
    std::mutex& AnswerMutex() { return mutex_; }

protected:
    using Answer = WebRequest::Answer;
    // Hands a transfer's answer to the main loop; the caller holds mutex_.
    void FinishLocked(const std::shared_ptr<WebRequest>& r, Answer a);

    std::mutex mutex_;  // the answers and the finished list, and whatever else of the backend's it guards

private:
    std::deque<std::shared_ptr<WebRequest>> finished_;
};

}  // namespace tb
