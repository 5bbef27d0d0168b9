// The browser's transfers: every request goes through the page's fetch machinery (emscripten_fetch on an
// XMLHttpRequest). Its callbacks run on the main thread between frames; answers wait in a list until the
// main loop takes them, exactly as the desktop worker's do. Same limits: a timeout and a largest answer.
// The JavaScript in this file (EM_ASM and EM_JS) is not C++: the formatter leaves the file as written.
// clang-format off
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <map>

#include "platform/net/HttpWorker.h"

namespace tb {

class FetchWorker : public HttpWorker {
public:
    static FetchWorker& Get() {
        static FetchWorker w;
        return w;
    }

    void Submit(std::shared_ptr<WebRequest> r) override {
        auto t = std::make_unique<Transfer>();
        t->request = std::move(r);
        t->started = emscripten_get_now();
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strncpy(attr.requestMethod, t->request->isPost ? "POST" : "GET", sizeof attr.requestMethod - 1);
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        // The browser has no separate connect timeout: the whole request gets the longer of the two.
        attr.timeoutMSecs = static_cast<unsigned long>(std::max(t->request->timeoutMs, t->request->connectTimeoutMs));
        attr.onsuccess = &FetchWorker::OnDone;
        attr.onerror = &FetchWorker::OnDone;
        attr.onprogress = &FetchWorker::OnProgress;
        attr.userData = t.get();
        if (t->request->isPost) {
            const bool json = !t->request->jsonBody.empty();
            t->postBody = json ? t->request->jsonBody : t->request->form.Encode();
            t->headers = {"Content-Type", json ? "application/json" : "application/x-www-form-urlencoded", nullptr};
            attr.requestHeaders = t->headers.data();
            attr.requestData = t->postBody.data();
            attr.requestDataSize = t->postBody.size();
        }
        Transfer* raw = t.get();
        running_[raw] = std::move(t);
        // The headless runner under Node has no browser to ask: its requests fail as unreachable ones do.
        if (!EM_ASM_INT({ return typeof XMLHttpRequest !== "undefined" ? 1 : 0; })) {
            Finish(raw, {WebRequest::Result::ConnectionError, 0, "", "Could not connect to server"});
            return;
        }
        raw->fetch = emscripten_fetch(&attr, raw->request->url.c_str());
        if (!raw->fetch) {
            // Refused before it started (an address the page cannot request).
            Finish(raw, {WebRequest::Result::ConnectionError, 0, "", "Request could not be started"});
        }
    }

    void Stop() override {
        while (!running_.empty()) {
            Transfer* t = running_.begin()->first;
            Abort(t);
            Finish(t, {WebRequest::Result::ConnectionError, 0, "", "Request aborted"});
        }
    }

private:
    struct Transfer {
        std::shared_ptr<WebRequest> request;
        emscripten_fetch_t* fetch = nullptr;
        std::string postBody;
        std::vector<const char*> headers;
        double started = 0;
    };

    // Stops the browser's request and frees its record. The record must not be freed while its request is
    // still running (the request would write into freed memory), so the request is ended first.
    static void Abort(Transfer* t) {
        if (!t->fetch) return;
        if (t->fetch->readyState != 4) {
            EM_ASM({
                var xhr = Fetch.xhrs[$0 - 1];
                if (xhr) xhr.abort();
            }, t->fetch->id);
        }
        emscripten_fetch_close(t->fetch);
        t->fetch = nullptr;
    }

    static void OnProgress(emscripten_fetch_t* f) {
        auto* t = static_cast<Transfer*>(f->userData);
        const uint64_t loaded = f->dataOffset + f->numBytes;
        if (loaded <= t->request->maxBytes && f->totalBytes <= t->request->maxBytes) return;
        // Too large: end it now instead of holding the whole answer.
        Abort(t);
        Get().Finish(t, {WebRequest::Result::DataProcessingError, 0, "",
                         "Answer larger than " + std::to_string(t->request->maxBytes) + " bytes"});
    }

    static void OnDone(emscripten_fetch_t* f) {
        auto* t = static_cast<Transfer*>(f->userData);
        Answer a;
        a.status = f->status;
        const size_t n = static_cast<size_t>(f->numBytes);
        if (f->status == 0) {
            a.result = WebRequest::Result::ConnectionError;
            const bool late = emscripten_get_now() - t->started + 1 >=
                              static_cast<double>(std::max(t->request->timeoutMs, t->request->connectTimeoutMs));
            a.error = late ? "Timeout was reached" : "Could not connect to server";
        } else if (n > t->request->maxBytes) {
            a.result = WebRequest::Result::DataProcessingError;
            a.error = "Answer larger than " + std::to_string(t->request->maxBytes) + " bytes";
        } else {
            if (f->data && n) a.body.assign(f->data, n);
            if (f->status >= 400) {
                a.result = WebRequest::Result::ProtocolError;
                std::string reason = HttpReason(f->status);
                a.error = "HTTP/1.1 " + std::to_string(f->status) + (reason.empty() ? "" : " " + reason);
            } else {
                a.result = WebRequest::Result::Success;
            }
        }
        // The request is over (readyState done): its record can go.
        emscripten_fetch_close(f);
        t->fetch = nullptr;
        t->request->DecodePicture(a);
        Get().Finish(t, std::move(a));
    }

    // The main thread is the only one here; the lock is the shared interface's.
    void Finish(Transfer* t, Answer a) {
        auto it = running_.find(t);
        if (it == running_.end()) return;
        {
            std::lock_guard lock(mutex_);
            FinishLocked(t->request, std::move(a));
        }
        running_.erase(it);
    }

    std::map<Transfer*, std::unique_ptr<Transfer>> running_;
};

HttpWorker& HttpWorker::Get() { return FetchWorker::Get(); }

}  // namespace tb
// clang-format on
