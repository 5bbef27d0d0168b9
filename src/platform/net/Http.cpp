/*
 * Builds web requests, passes them to HttpWorker and brings their answers back to the main loop.
 * SendWebRequest submits a request once; the backend fills answer_ and decoded_, and Poll calls
 * Finish, which moves them into the fields callers read. Awaiting a request sends it and then
 * polls until its result is no longer InProgress. Addresses go through RedactQuery before they
 * reach the trace.
 */
#include "platform/net/Http.h"

#include "platform/core/Trace.h"
#include "platform/net/HttpWorker.h"
#include "platform/render/PictureCodec.h"

namespace tb {

std::string WWWForm::Encode() const {
    std::string out;
    for (auto& [k, v] : fields_) {
        // An encoded field contains at least "=", so out is empty only before the first one.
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
    // With the key "key", "a?key=1&b=2" becomes "a?key=***&b=2": the match starts at 2, the name
    // ends at 5 and the value ends at the "&" at 7.
    size_t i = 0;
    while (i < url.size()) {
        char c = url[i];
        out += c;
        ++i;
        if (c != '?' && c != '&') continue;
        for (const std::string& k : keys) {
            if (k.empty() || url.compare(i, k.size(), k) != 0) continue;
            size_t after = i + k.size();
            // The name has to end here, so the key "id" does not match "idx=5".
            if (after < url.size() && url[after] != '=' && url[after] != '&' && url[after] != '#') continue;
            size_t end = url.find_first_of("&#", after);
            if (end == std::string::npos) end = url.size();
            out += k + "=***";
            // Scanning resumes on the delimiter itself, so the "&" is copied next and the
            // parameter after it is tested too.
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

std::shared_ptr<WebRequest> WebRequest::PostJson(const std::string& url, const std::string& body,
                                                 const std::string& traceBody) {
    auto r = Get(url);
    r->method = "POST";
    r->isPost = true;
    r->jsonBody = body;
    r->traceBody = traceBody;
    return r;
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(const std::string& url) {
    auto r = Get(url);
    r->isTexture = true;
    r->maxBytes = 4 * 1024 * 1024;
    return r;
}

void WebRequest::SendWebRequest() {
    // A request object serves one transfer; awaiting one that was already sent only waits.
    if (sent_) return;
    sent_ = true;
    if (Trace::Active()) {
        Json form = Json::array();
        for (auto& [k, v] : this->form.fields()) form.push_back(Json::array({k, v}));
        Json f = {{"method", method}, {"url", safeUrl()}};
        // The trace gets traceBody, never jsonBody, which may hold secrets.
        if (isPost && !jsonBody.empty()) f["body"] = traceBody;
        else if (isPost) f["form"] = form;
        Trace::Emit("http", f);
    }
    // The worker keeps its own reference until the answer is handed back.
    HttpWorker::Get().Submit(shared_from_this());
}

void WebRequest::Finish() {
    Answer a;
    DecodedPicture picture;
    {
        // The lock covers only the moves; the rest works on local copies, so the worker is not
        // held up by copying or tracing.
        std::lock_guard lock(HttpWorker::Get().AnswerMutex());
        a = std::move(answer_);
        picture = std::move(decoded_);
    }
    status_ = a.status;
    error_ = std::move(a.error);
    result_ = a.result;
    if (isTexture && result_ == Result::Success) {
        // Empty pixels are how DecodePicture reports failure. The request then ends as
        // DataProcessingError although the transfer succeeded, and data() stays empty.
        if (picture.pixels.empty()) {
            result_ = Result::DataProcessingError;
            error_ = "Picture cannot be decoded" + picture.why;
        } else {
            width_ = picture.width;
            height_ = picture.height;
            bytes_.assign(a.body.begin(), a.body.end());
            pixels_ = std::move(picture.pixels);
        }
    } else {
        // A picture request that failed also lands here, so whatever body came with the failure
        // can be read through text() and data().
        body_ = std::move(a.body);
        if (isTexture) bytes_.assign(body_.begin(), body_.end());
    }
    if (Trace::Active()) {
        Json f = {{"url", safeUrl()}};
        // Only these two results carry an HTTP status worth tracing.
        if (result_ == Result::Success || result_ == Result::ProtocolError) f["status"] = status_;
        if (result_ != Result::Success) f["error"] = error_;
        Trace::Emit("http_done", f);
    }
}

void WebRequest::DecodePicture(const Answer& a) {
    if (!isTexture || a.result != Result::Success) return;
    // The header first: a small file claiming a huge picture is refused before a byte of it is decoded.
    DecodedPicture& d = decoded_;
    std::string why;
    if (!DecodePictureRgba(a.body.data(), a.body.size(), kMaxDownloadedPictureSide, d.width, d.height, d.pixels, why)) {
        // Finish tells success by non-empty pixels, so anything a failed decode left behind must
        // go.
        d.pixels.clear();
        d.why = d.width > kMaxDownloadedPictureSide || d.height > kMaxDownloadedPictureSide ? " (too large)" : "";
    }
}

void WebRequest::Poll() {
    // TakeFinished has released the mutex by the time it returns. That matters because Finish
    // locks the same non-recursive mutex and would otherwise deadlock.
    for (auto& r : HttpWorker::Get().TakeFinished()) r->Finish();
}

void WebRequest::Shutdown() { HttpWorker::Get().Stop(); }

bool WebRequest::Awaiter::await_ready() const {
    // A null request counts as ready, so awaiting it continues at once.
    if (!r) return true;
    r->SendWebRequest();
    Poll();
    return r->isDone();
}

void WebRequest::Awaiter::await_suspend(Routine::Handle h) const {
    // The condition holds its own reference to the request and does not depend on this awaiter.
    // Each check polls, which finishes every request that is ready, not just this one.
    auto req = r;
    WaitUntil{[req] {
        WebRequest::Poll();
        return req->isDone();
    }}.await_suspend(h);
}

}  // namespace tb
