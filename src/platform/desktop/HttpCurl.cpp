// The desktop's transfers: libcurl's multi interface on one worker thread.
#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "platform/net/HttpWorker.h"

namespace tb {

// mutex_ also guards the incoming queue and the stop flag.
class CurlWorker : public HttpWorker {
public:
    // Stop has already cleaned the handle up and nulled it if the thread was running, so the check
    // keeps it from being freed twice.
    ~CurlWorker() override {
        Stop();
        if (multi_) curl_multi_cleanup(multi_);
    }

    void Submit(std::shared_ptr<WebRequest> r) override {
        std::lock_guard lock(mutex_);
        // The thread is not joinable before the first request and after a Stop, so either way the
        // next Submit starts the worker afresh.
        if (!thread_.joinable()) {
            stop_ = false;
            if (!multi_) {
                // The static initialiser runs curl's global set-up once per process, however often
                // the worker is restarted.
                static bool global = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
                (void)global;
                multi_ = curl_multi_init();
            }
            thread_ = std::thread([this] { Run(); });
        }
        incoming_.push_back(std::move(r));
        // Breaks the worker out of curl_multi_poll, so the request need not wait out the 200 ms
        // sleep.
        curl_multi_wakeup(multi_);
    }

    void Stop() override {
        {
            // The lock ends with this block, before the join: Run takes mutex_ to see stop_ and to
            // finish requests, so joining with it held would deadlock.
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stop_ = true;
            curl_multi_wakeup(multi_);
        }
        thread_.join();
        // Open keep-alive connections go with the handle.
        curl_multi_cleanup(multi_);
        // Null makes the next Submit create a new handle.
        multi_ = nullptr;
    }

private:
    // Held by unique_ptr so its address stays fixed: curl keeps raw pointers to it and to its
    // postBody until the easy handle is gone.
    struct Transfer {
        std::shared_ptr<WebRequest> request;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string postBody;
        std::string body;
        bool tooLarge = false;
    };

    static size_t OnData(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        // Checked before appending, so body never exceeds maxBytes: with a limit of 1000 and 900
        // held, a chunk of 100 is taken and one of 101 refused.
        if (t->body.size() + len > t->request->maxBytes) {
            t->tooLarge = true;
            return 0;  // aborts the transfer
        }
        t->body.append(data, len);
        return len;
    }

    void Start(std::shared_ptr<WebRequest> r) {
        auto t = std::make_unique<Transfer>();
        t->request = std::move(r);
        CURL* e = curl_easy_init();
        t->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, t->request->url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not followed: a 302 comes back as a Success with status 302, since
        // Complete counts only 400 and above as errors.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t->request->timeoutMs);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t->request->connectTimeoutMs);
        // Stops an answer whose announced length is too big before its body arrives; OnData
        // catches those that announce none.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->request->maxBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlWorker::OnData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_USERAGENT, "TopBins");
        if (t->request->isPost) {
            const bool json = !t->request->jsonBody.empty();
            t->postBody = json ? t->request->jsonBody : t->request->form.Encode();
            t->headers = curl_slist_append(
                nullptr, json ? "Content-Type: application/json" : "Content-Type: application/x-www-form-urlencoded");
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
            // Curl does not copy these bytes, which is why they live in the Transfer; setting them
            // also makes the request a POST.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postBody.c_str());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postBody.size()));
        }
        curl_multi_add_handle(multi_, e);
        running_[e] = std::move(t);
    }

    void Complete(CURL* e, CURLcode code) {
        auto it = running_.find(e);
        if (it == running_.end()) return;
        Transfer& t = *it->second;
        Answer a;
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        a.status = status;
        // Tested first because the abort from OnData arrives as a write error, which the next
        // branch would report as a connection failure.
        if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            a.result = WebRequest::Result::DataProcessingError;
            a.error = "Answer larger than " + std::to_string(t.request->maxBytes) + " bytes";
        } else if (code != CURLE_OK) {
            a.result = WebRequest::Result::ConnectionError;
            a.error = curl_easy_strerror(code);
        } else if (status >= 400) {
            a.result = WebRequest::Result::ProtocolError;
            std::string reason = HttpReason(status);
            a.error = "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
        } else {
            a.result = WebRequest::Result::Success;
        }
        a.body = std::move(t.body);
        // Runs on the worker without mutex_, so a slow decode does not hold up Submit.
        t.request->DecodePicture(a);
        Finish(t.request, std::move(a));
        // The easy handle leaves the multi handle before it is freed, and the erase comes last
        // because t refers into that entry.
        curl_multi_remove_handle(multi_, e);
        curl_slist_free_all(t.headers);
        curl_easy_cleanup(e);
        running_.erase(it);
    }

    void Finish(const std::shared_ptr<WebRequest>& r, Answer a) {
        std::lock_guard lock(mutex_);
        FinishLocked(r, std::move(a));
    }

    void Run() {
        for (;;) {
            std::deque<std::shared_ptr<WebRequest>> fresh;
            bool stop;
            {
                std::lock_guard lock(mutex_);
                // Takes the whole queue at once, so the curl work below runs without the lock.
                fresh.swap(incoming_);
                stop = stop_;
            }
            if (stop) {
                // Requests not yet started and transfers under way both end with an answer, so
                // neither is left pending by the stop.
                for (auto& r : fresh) Finish(r, {WebRequest::Result::ConnectionError, 0, "", "Request aborted"});
                while (!running_.empty()) {
                    auto r = running_.begin()->second->request;
                    CURL* e = running_.begin()->first;
                    Finish(r, {WebRequest::Result::ConnectionError, 0, "", "Request aborted"});
                    curl_multi_remove_handle(multi_, e);
                    curl_slist_free_all(running_.begin()->second->headers);
                    curl_easy_cleanup(e);
                    running_.erase(running_.begin());
                }
                return;
            }
            for (auto& r : fresh) Start(std::move(r));
            int still = 0;
            curl_multi_perform(multi_, &still);
            int queued = 0;
            // Complete receives copies of the message's fields, since removing the handle
            // invalidates the message itself.
            while (CURLMsg* m = curl_multi_info_read(multi_, &queued))
                if (m->msg == CURLMSG_DONE) Complete(m->easy_handle, m->data.result);
            // Sleeps until a socket is ready, a wake-up comes or 200 ms pass.
            curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    bool stop_ = false;
    std::deque<std::shared_ptr<WebRequest>> incoming_;
    // Touched only on the worker thread, by Start, Complete and Run, so it needs no lock.
    std::map<CURL*, std::unique_ptr<Transfer>> running_;
};

HttpWorker& HttpWorker::Get() {
    static CurlWorker w;
    return w;
}

}  // namespace tb
