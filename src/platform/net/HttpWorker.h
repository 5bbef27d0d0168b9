#pragma once
// The transfer backend behind WebRequest: libcurl on a worker thread on the desktop, the browser's fetch
// on the web. Either way a finished transfer's answer is written under AnswerMutex and handed to the main
// loop only through TakeFinished.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/Http.h"

namespace tb::http {

// Starts the transfer; the backend keeps a reference until the answer is taken.
void Submit(std::shared_ptr<WebRequest> r);
// Ends every transfer (as a connection error) and stops the backend; the next Submit starts it again.
void Stop();
// The finished requests, in the order they finished.
std::vector<std::shared_ptr<WebRequest>> TakeFinished();
std::mutex& AnswerMutex();

}  // namespace tb::http
