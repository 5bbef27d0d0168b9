#include "platform/net/Http.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "platform/core/Trace.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tb {

std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string WWWForm::Encode() const {
    std::string out;
    for (auto& [k, v] : fields_) {
        if (!out.empty()) out += '&';
        out += UrlEncode(k) + "=" + UrlEncode(v);
    }
    return out;
}

std::string RedactQuery(const std::string& url, const std::set<std::string>& keys) {
    if (keys.empty()) return url;
    // Every "?key=" and "&key=" of the address, not only those after its first "?": a configured base
    // address that has a query of its own puts the secret after a second "?".
    std::string out;
    size_t i = 0;
    while (i < url.size()) {
        char c = url[i];
        out += c;
        ++i;
        if (c != '?' && c != '&') continue;
        for (const std::string& k : keys) {
            if (k.empty() || url.compare(i, k.size(), k) != 0) continue;
            size_t after = i + k.size();
            if (after < url.size() && url[after] != '=' && url[after] != '&' && url[after] != '#') continue;
            size_t end = url.find_first_of("&#", after);
            if (end == std::string::npos) end = url.size();
            out += k + "=***";
            i = end;
            break;
        }
    }
    return out;
}

const char* HttpReason(long s) {
    switch (s) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

// ---- the worker ----

class HttpWorker {
public:
    static HttpWorker& Get() {
        static HttpWorker w;
        return w;
    }
    ~HttpWorker() {
        Stop();
        if (multi_) curl_multi_cleanup(multi_);
    }

    void Submit(std::shared_ptr<WebRequest> r) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            stop_ = false;
            if (!multi_) {
                static bool global = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
                (void)global;
                multi_ = curl_multi_init();
            }
            thread_ = std::thread([this] { Run(); });
        }
        incoming_.push_back(std::move(r));
        curl_multi_wakeup(multi_);
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stop_ = true;
            curl_multi_wakeup(multi_);
        }
        thread_.join();
        // Open keep-alive connections go with the handle.
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }

    // Main loop: the finished requests, in order of finishing.
    std::vector<std::shared_ptr<WebRequest>> TakeFinished() {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<WebRequest>> out(finished_.begin(), finished_.end());
        finished_.clear();
        return out;
    }
    std::mutex mutex_;

private:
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
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t->request->timeoutMs);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t->request->connectTimeoutMs);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->request->maxBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpWorker::OnData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_USERAGENT, "TopBins");
        if (t->request->isPost) {
            t->postBody = t->request->form.Encode();
            t->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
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
        WebRequest::Answer a;
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        a.status = status;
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
        Finish(t.request, std::move(a));
        curl_multi_remove_handle(multi_, e);
        curl_slist_free_all(t.headers);
        curl_easy_cleanup(e);
        running_.erase(it);
    }

    void Finish(const std::shared_ptr<WebRequest>& r, WebRequest::Answer a) {
        std::lock_guard lock(mutex_);
        r->answer_ = std::move(a);
        finished_.push_back(r);
    }

    void Run() {
        for (;;) {
            std::deque<std::shared_ptr<WebRequest>> fresh;
            bool stop;
            {
                std::lock_guard lock(mutex_);
                fresh.swap(incoming_);
                stop = stop_;
            }
            if (stop) {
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
            while (CURLMsg* m = curl_multi_info_read(multi_, &queued))
                if (m->msg == CURLMSG_DONE) Complete(m->easy_handle, m->data.result);
            curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    bool stop_ = false;
    std::deque<std::shared_ptr<WebRequest>> incoming_;
    std::deque<std::shared_ptr<WebRequest>> finished_;
    std::map<CURL*, std::unique_ptr<Transfer>> running_;
};

// ---- requests ----

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) {
    auto r = std::make_shared<WebRequest>();
    r->url = url;
    return r;
}

std::shared_ptr<WebRequest> WebRequest::Post(const std::string& url, const WWWForm& form) {
    auto r = Get(url);
    r->method = "POST";
    r->isPost = true;
    r->form = form;
    return r;
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(const std::string& url) {
    auto r = Get(url);
    r->isTexture = true;
    r->maxBytes = 4 * 1024 * 1024;
    return r;
}

void WebRequest::SendWebRequest() {
    if (sent_) return;
    sent_ = true;
    if (Trace::Active()) {
        Json form = Json::array();
        for (auto& [k, v] : this->form.fields()) form.push_back(Json::array({k, v}));
        Json f = {{"method", method}, {"url", safeUrl()}};
        if (isPost) f["form"] = form;
        Trace::Emit("http", f);
    }
    // The worker keeps its own reference until the answer is handed back.
    HttpWorker::Get().Submit(shared_from_this());
}

void WebRequest::Finish() {
    Answer a;
    {
        std::lock_guard lock(HttpWorker::Get().mutex_);
        a = std::move(answer_);
    }
    status_ = a.status;
    error_ = std::move(a.error);
    result_ = a.result;
    if (isTexture && result_ == Result::Success) {
        int w = 0, h = 0, comp = 0;
        auto* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(a.body.data()),
                                         static_cast<int>(a.body.size()), &w, &h, &comp, 4);
        if (!px || w <= 0 || h <= 0 || w > 4096 || h > 4096) {
            result_ = Result::DataProcessingError;
            error_ = std::string("Picture cannot be decoded") + (px ? " (too large)" : "");
        } else {
            width_ = w;
            height_ = h;
            bytes_.assign(a.body.begin(), a.body.end());
        }
        if (px) stbi_image_free(px);
    } else {
        body_ = std::move(a.body);
        if (isTexture) bytes_.assign(body_.begin(), body_.end());
    }
    if (Trace::Active()) {
        Json f = {{"url", safeUrl()}};
        if (result_ == Result::Success || result_ == Result::ProtocolError) f["status"] = status_;
        if (result_ != Result::Success) f["error"] = error_;
        Trace::Emit("http_done", f);
    }
}

void WebRequest::Poll() {
    for (auto& r : HttpWorker::Get().TakeFinished()) r->Finish();
}

void WebRequest::Shutdown() { HttpWorker::Get().Stop(); }

bool WebRequest::Awaiter::await_ready() const {
    if (!r) return true;
    r->SendWebRequest();
    Poll();
    return r->isDone();
}

void WebRequest::Awaiter::await_suspend(Routine::Handle h) const {
    auto req = r;
    WaitUntil{[req] {
        WebRequest::Poll();
        return req->isDone();
    }}.await_suspend(h);
}

}  // namespace tb
