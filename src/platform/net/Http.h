#pragma once
// Web requests. One worker thread drives every transfer through libcurl's multi interface; answers are
// handed back to the main loop, which sees a request finish only when it polls (a routine does that with
// `co_await request`). Every request has a timeout and a limit on the size of its answer.
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Escape.h"  // UrlEncode, for the callers that build addresses
#include "platform/core/Routine.h"

namespace tb {

// A URL-encoded form, its fields in the order they were added.
class WWWForm {
public:
    void AddField(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// The address with the values of the named query keys replaced by "***" (for logs and the trace).
std::string RedactQuery(const std::string& url, const std::set<std::string>& keys);

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

    static std::shared_ptr<WebRequest> Get(const std::string& url);
    static std::shared_ptr<WebRequest> Post(const std::string& url, const WWWForm& form);
    // A POST of a JSON body. `traceBody` is what the trace shows of it (the caller masks any secret).
    static std::shared_ptr<WebRequest> PostJson(const std::string& url, const std::string& body,
                                                const std::string& traceBody);
    // A picture: a GET whose answer must decode as a picture; it is checked (and measured) on arrival.
    static std::shared_ptr<WebRequest> GetTexture(const std::string& url);

    std::string method = "GET";
    std::string url;
    WWWForm form;
    bool isPost = false;
    std::string jsonBody;  // when set, the POST sends it as application/json instead of the form
    std::string traceBody;
    bool isTexture = false;
    long timeoutMs = 10000;
    long connectTimeoutMs = 5000;
    size_t maxBytes = 64 * 1024;            // answers; pictures get 4 MiB
    std::set<std::string> secretQueryKeys;  // never written to a log or the trace

    // Starts the transfer (once); writes the `http` trace event.
    void SendWebRequest();
    // True once the main loop has taken the answer (see WebRequest::Poll).
    bool isDone() const { return result_ != Result::InProgress; }
    Result result() const { return result_; }
    long responseCode() const { return status_; }
    const std::string& text() const { return body_; }
    const std::vector<uint8_t>& data() const { return bytes_; }
    // A picture's pixels (RGBA8, rows top to bottom), decoded off the main loop where the platform can.
    std::vector<uint8_t>& pixels() { return pixels_; }
    const std::string& error() const { return error_; }
    int textureWidth() const { return width_; }
    int textureHeight() const { return height_; }
    std::string safeUrl() const { return RedactQuery(url, secretQueryKeys); }

    // Hands every finished transfer to the main loop, in the order they finished, writing `http_done`.
    static void Poll();
    // Stops the worker (joined); pending transfers end as connection errors. Restarts on the next send.
    static void Shutdown();

    // `co_await *request` (or `co_await request`) in a routine: sends it if not sent, then waits.
    struct Awaiter {
        std::shared_ptr<WebRequest> r;
        bool await_ready() const;
        void await_suspend(Routine::Handle h) const;
        void await_resume() const noexcept {}
    };

private:
    // HttpWorker and its backends (desktop/HttpCurl.cpp, web/HttpFetch.cpp) hand a transfer's answer over.
    friend class CurlWorker;
    friend class FetchWorker;
    friend class HttpWorker;
    void Finish();  // main loop: moves the worker's answer into the visible fields
    // The backend, as a transfer ends (on the worker thread where there is one): a picture's header is checked
    // and its pixels decoded here, so no picture ever stalls a frame.
    struct Answer;
    void DecodePicture(const Answer& a);
    bool sent_ = false;
    Result result_ = Result::InProgress;
    long status_ = 0;
    std::string body_;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> pixels_;
    std::string error_;
    int width_ = 0, height_ = 0;

    // Written by the worker, read by the main loop under the worker's lock.
    struct Answer {
        Result result = Result::InProgress;
        long status = 0;
        std::string body;
        std::string error;
    } answer_;
    // A picture's pixels, decoded by the backend before it hands the answer over (so read under its lock too).
    struct DecodedPicture {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        std::string why;  // added to "Picture cannot be decoded" when it is not
    } decoded_;
};

inline WebRequest::Awaiter operator co_await(const std::shared_ptr<WebRequest>& r) { return {r}; }

// The reason phrase of an HTTP status ("Not Found"), or "" for an unknown one.
const char* HttpReason(long status);

}  // namespace tb
