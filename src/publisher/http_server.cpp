#include "publisher/http_server.hpp"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "publisher/log_text.hpp"
#include "publisher/request.hpp"

namespace topbins::publisher {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

constexpr int kListenBacklog = 1024;
// After a closing answer the client's unread bytes are read and dropped for this long (at most
// kMaxDrain of them), so that closing does not reset the connection before it has the answer.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kMaxDrain = 64 * 1024;
// On stop, idle keep-alive connections are closed at the latest this long after the signal; a
// request that comes before is still answered.
constexpr auto kStopGrace = std::chrono::seconds(1);
constexpr std::size_t kBufferSlack = 4096;

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

bool is_form(Route r) { return r == Route::CpForm || r == Route::HouseForm; }

// The cores this process may run on (fewer than the machine's under taskset or a container's
// CPU set): more event-loop threads than that only take turns, and preempt each other inside
// the locks they share.
int usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

bool plain_reply_bytes(const Reply& r, unsigned version, bool keep_alive, bool head,
                       std::string& out) {
  if (!r.file.empty() || r.body.size() > kMaxPlainBody) return false;
  // Beast drops the length of these and refuses a body with them.
  if (r.status < 200 || r.status == 204 || r.status == 304 || r.status > 999) return false;
  // Beast trims a value's outer blanks, rewrites its own fields, and moves a repeated name to
  // the end: such replies are left to it.
  auto trimmed = [](std::string_view v) {
    return v.empty() || (v.front() != ' ' && v.front() != '\t' && v.back() != ' ' &&
                         v.back() != '\t');
  };
  if (!trimmed(r.content_type)) return false;
  for (std::size_t i = 0; i < r.headers.size(); ++i) {
    const auto& [name, value] = r.headers[i];
    if (!trimmed(value) || name.empty()) return false;
    const auto f = http::string_to_field(name);
    if (f == http::field::content_type || f == http::field::content_length ||
        f == http::field::connection || f == http::field::transfer_encoding)
      return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (beast::iequals(r.headers[j].first, name)) return false;
    }
  }
  if (version > 99) return false;
  char number[24];
  out.clear();
  out += "HTTP/";
  out += static_cast<char>('0' + version / 10);
  out += '.';
  out += static_cast<char>('0' + version % 10);
  out += ' ';
  std::snprintf(number, sizeof number, "%03d", r.status);
  out += number;
  out += ' ';
  out += sv(http::obsolete_reason(static_cast<http::status>(r.status)));
  out += "\r\nContent-Type: ";
  out += r.content_type;
  out += "\r\n";
  for (const auto& [name, value] : r.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
  if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
  std::snprintf(number, sizeof number, "%zu", r.body.size());
  out += "Content-Length: ";
  out += number;
  out += "\r\n\r\n";
  if (!head) out += r.body;
  return true;
}

struct HttpServer::Impl {
  class Session;

  Handlers& handlers;
  Daily* daily = nullptr;
  Duels* duels = nullptr;
  ServiceLog& log;
  const ServiceConfig& cfg;
  AdminPages* const admin;
  const bool admin_only;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  int bound_port = 0;

  // The fronts whose X-Real-IP names the caller, as the accept loop writes peer addresses.
  std::unordered_set<std::string> trusted;

  // Open connections: all of them, by client address, and the live sessions for the stop.
  std::mutex conn_mutex;
  std::condition_variable conn_closed;
  std::size_t open_connections = 0;  // counted sessions
  std::size_t rejecting = 0;         // connections being answered 503
  std::unordered_map<std::string, std::size_t> per_address;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  // One event loop a thread, each holding the connections it accepted: a connection's handlers
  // all run on its loop's one thread, so they need no strand, and an answer made elsewhere (a
  // worker, a commit) reaches its connection with one post to that loop.
  struct Loop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    // Answers made on other threads for this loop's connections, taken by one posted drain: a
    // group of clicks committed together wakes the loop once, not once a click.
    std::mutex inbox_mutex;
    std::vector<std::pair<std::shared_ptr<Session>, Reply>> inbox;
    bool drain_posted = false;
    std::thread thread;
  };

  // Declared last: the handlers they hold use everything above.
  asio::thread_pool workers;
  std::vector<std::unique_ptr<Loop>> loops;
  std::size_t next_loop = 0;  // where the next connection goes (round robin)
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> accept_pause;

  Impl(Handlers& h, ServiceLog& l, const ServiceConfig& c, AdminPages* a, bool only)
      : handlers(h),
        log(l),
        cfg(c),
        admin(a),
        admin_only(only),
        workers(static_cast<std::size_t>(std::max(1, cfg.threads))) {
    const int n = cfg.io_threads > 0 ? cfg.io_threads : std::clamp(usable_cores(), 1, 8);
    for (int i = 0; i < n; ++i) loops.push_back(std::make_unique<Loop>());
    // The first loop also accepts.
    acceptor.emplace(loops.front()->io);
    accept_pause.emplace(loops.front()->io);
  }

  // Hands `reply` to `session` on its loop, from any other thread.
  static void deliver(Loop& loop, std::shared_ptr<Session> session, Reply reply);

  bool is_trusted(const std::string& address) const { return trusted.count(address) != 0; }

  // The caller of a request: the peer itself, or for a trusted front the address it names in
  // X-Real-IP (only a well-formed address; anything else leaves the front's own).
  std::string caller(const std::string& peer, std::string_view real_ip) const {
    if (real_ip.empty() || !is_trusted(peer)) return peer;
    error_code ec;
    auto named = asio::ip::make_address(std::string(real_ip), ec);
    return ec ? peer : named.to_string();
  }

  void accept();
  struct Loop;
  void on_accept(error_code ec, Loop& loop, tcp::socket socket);

  // Counts a new connection of `address`; false when a cap is reached (`why` says which).
  bool admit(const std::string& address, const char*& why) {
    std::lock_guard lock(conn_mutex);
    if (open_connections >= cfg.max_connections) {
      why = "Too many connections";
      return false;
    }
    auto& n = per_address[address];
    if (n >= cfg.max_connections_per_address && !is_trusted(address)) {
      why = "Too many connections from this address";
      return false;
    }
    ++n;
    ++open_connections;
    return true;
  }

  void release(const std::string& address) {
    {
      std::lock_guard lock(conn_mutex);
      auto it = per_address.find(address);
      if (it != per_address.end() && --it->second == 0) per_address.erase(it);
      --open_connections;
    }
    conn_closed.notify_all();
  }
};

// One client connection. Its socket and timer run on one event loop's thread; the work it hands
// to the worker pool comes back to that loop for the answer.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  // `counted`: admitted within the caps (else the session only answers 503 and closes).
  // `socket` belongs to `loop`'s context.
  Session(Impl& s, Loop& loop, tcp::socket socket, std::string address, bool counted)
      : s_(s),
        loop_(loop),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buffer_(kMaxHeaderBlock + s.cfg.max_body + kBufferSlack),
        address_(std::move(address)),
        counted_(counted) {}

  ~Session() {
    {
      std::lock_guard lock(s_.conn_mutex);
      s_.sessions.erase(this);
      if (!counted_) --s_.rejecting;
    }
    if (counted_) s_.release(address_);
    else s_.conn_closed.notify_all();
  }

  void start() {
    {
      std::lock_guard lock(s_.conn_mutex);
      s_.sessions.emplace(this, weak_from_this());
    }
    // A plain answer is written at once, without a wait: the socket must not block then.
    error_code ec;
    socket_.non_blocking(true, ec);
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->wait_request(); });
  }

  void reject(const char* why) {
    error_code ec;
    socket_.non_blocking(true, ec);
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), why] {
      self->method_ = "-";
      self->path_ = "-";
      self->keep_alive_ = false;
      Reply r = text(503, why);
      r.headers.emplace_back("Retry-After", "1");
      self->write(std::move(r));
    });
  }

  // The service stops: an idle connection is closed soon; one mid-request is answered first
  // (its answer says "Connection: close").
  void stop_notice() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      if (self->state_ != State::Idle) return;
      auto left = self->deadline_ - Clock::now();
      self->arm(std::min<Clock::duration>(left, kStopGrace));
    });
  }

 private:
  friend struct Impl;
  enum class State { Idle, Reading, Working, Writing, Closing };

  // Sends `r` on this session's loop: at once when called there, else through the loop's inbox.
  void answer_from_elsewhere(Reply r) { Impl::deliver(loop_, shared_from_this(), std::move(r)); }

  // Every stage of every request sets a new deadline, mostly a later one: that only moves
  // deadline_, and a timer that fires before it waits again until it. Only an earlier deadline
  // starts the timer over, so a request costs no timer cancellations.
  void arm(Clock::duration d) {
    deadline_ = Clock::now() + d;
    if (timer_waiting_ && timer_.expiry() <= deadline_) return;
    wait_for_deadline();
  }

  void wait_for_deadline() {
    timer_waiting_ = true;
    timer_.expires_at(deadline_);
    timer_.async_wait([self = shared_from_this(), gen = ++timer_gen_](error_code ec) {
      if (gen != self->timer_gen_) return;  // a newer wait took its place
      self->timer_waiting_ = false;
      if (ec || self->deadline_ == Clock::time_point::max()) return;
      if (Clock::now() < self->deadline_) return self->wait_for_deadline();
      self->on_timeout();
    });
  }

  // No deadline until the next arm(); the timer, when it fires, finds none.
  void disarm() { deadline_ = Clock::time_point::max(); }

  void on_timeout() {
    if (state_ == State::Working) return;  // the worker's answer comes back to a live socket
    close_now();
  }

  void close_now() {
    state_ = State::Closing;
    disarm();
    ++timer_gen_;
    timer_.cancel();  // a waiting timer would hold the session until its deadline
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

  // Waits for the next request without holding a buffer of its own: the first bytes land in
  // the session's small scratch array, and a request that arrives whole in them (the usual one)
  // is parsed from there. A read rather than a wait for readability: asio re-registers the socket
  // with epoll for every wait, but not for a read.
  void wait_request() {
    if (buffer_.size() > 0) return read_request();  // pipelined
    buffer_.shrink_to_fit();
    state_ = State::Idle;
    const auto wait = served_ == 0 ? std::chrono::milliseconds(s_.cfg.read_timeout_ms)
                                   : std::chrono::milliseconds(s_.cfg.keep_alive_timeout_s * 1000);
    arm(s_.stopping ? std::min<Clock::duration>(wait, kStopGrace) : Clock::duration(wait));
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              if (ec || self->state_ != State::Idle) return self->close_now();
                              self->on_first_bytes(n);
                            });
  }

  // The first `n` bytes of a request are in scratch_: its header is parsed from there when it is
  // all in them, else they go to buffer_ and the header is read on as usual.
  void on_first_bytes(std::size_t n) {
    start_request();
    pending_ = std::string_view(scratch_.data(), n);
    error_code ec;
    pending_.remove_prefix(parser_->put(asio::buffer(pending_.data(), pending_.size()), ec));
    if (ec == http::error::need_more) {
      keep_pending();
      return read_header();
    }
    if (ec) {
      pending_ = {};
      return refuse(ec);
    }
    on_header(ec);
  }

  // The bytes of scratch_ not parsed yet, moved to buffer_ before scratch_ is read into again.
  void keep_pending() {
    if (pending_.empty()) return;
    auto room = buffer_.prepare(pending_.size());
    std::memcpy(room.data(), pending_.data(), pending_.size());
    buffer_.commit(pending_.size());
    pending_ = {};
  }

  // The whole request, headers and body, must arrive within the read timeout from here.
  void read_request() {
    start_request();
    read_header();
  }

  void read_header() {
    http::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](error_code ec, std::size_t) { self->on_header(ec); });
  }

  void start_request() {
    state_ = State::Reading;
    started_ = Clock::now();
    parser_.emplace();
    // The pages' uploads and a daily run's record are larger than any other body: the limit is
    // theirs until the header shows where the request goes (on_header).
    std::size_t limit = s_.cfg.max_body;
    if (s_.admin) limit = std::max(limit, admin_max_body(s_.cfg.max_picture));
    if (s_.daily) limit = std::max(limit, s_.cfg.daily.max_body);
    if (s_.duels) limit = std::max(limit, s_.cfg.duel.max_body);
    configure_parser(*parser_, limit);
    arm(std::chrono::milliseconds(s_.cfg.read_timeout_ms));
  }

  void on_header(error_code ec) {
    if (ec) return refuse(ec);
    auto& req = parser_->get();
    if (request_line_length(req) > kMaxRequestLine) return refuse_with(414, "URI Too Long");
    // Only a daily run and the pages' picture uploads take bodies past --max-body.
    if (s_.daily || s_.admin || s_.duels) {
      std::size_t limit = s_.cfg.max_body;
      if (s_.daily && is_daily(req)) {
        limit = std::max(limit, s_.cfg.daily.max_body);
      } else if (s_.duels && is_duel(req)) {
        limit = std::max(limit, s_.cfg.duel.max_body);
      } else if (s_.admin) {
        auto path = decode_path(sv(req.target()));
        if (path && admin_upload(*path, sv(req[http::field::cookie])))
          limit = std::max(limit, admin_max_body(s_.cfg.max_picture));
      }
      const auto length = parser_->content_length();
      if (length && *length > limit) return refuse_with(413, "Payload Too Large");
      if (!parser_->is_done()) parser_->body_limit(limit);
    }
    if (parser_->is_done()) return dispatch();
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(socket_, asio::buffer(kContinue),
                               [self = shared_from_this()](error_code e, std::size_t) {
                                 if (e) return self->close_now();
                                 self->read_body();
                               });
    }
    read_body();
  }

  static bool is_daily(const http::request<http::string_body>& req) {
    auto path = decode_path(sv(req.target()));
    return path && daily_target(*path).has_value();
  }

  static bool is_duel(const http::request<http::string_body>& req) {
    auto path = decode_path(sv(req.target()));
    return path && is_duel_path(*path);
  }

  void read_body() {
    if (!pending_.empty()) {
      // The body, or its first part, came with the header.
      parser_->eager(true);
      error_code ec;
      pending_.remove_prefix(parser_->put(asio::buffer(pending_.data(), pending_.size()), ec));
      if (ec == http::error::need_more) ec = {};
      if (ec) {
        pending_ = {};
        return refuse(ec);
      }
      if (parser_->is_done()) return dispatch();
      keep_pending();
    }
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](error_code ec, std::size_t) {
                       if (ec) return self->refuse(ec);
                       self->dispatch();
                     });
  }

  // A request the parser refused: answered when it says what is wrong, else the connection
  // just closes (the client went away, or its time ran out).
  void refuse(error_code ec) {
    const int status = state_ == State::Closing ? 0 : parse_error_status(ec);
    if (status == 0) return close_now();
    const char* reason = status == 431   ? "Request Header Fields Too Large"
                         : status == 413 ? "Payload Too Large"
                                         : "Bad Request";
    refuse_with(status, reason);
  }

  void refuse_with(int status, const char* reason) {
    pending_ = {};
    const auto& req = parser_->get();
    method_ = std::string(req.method_string());
    auto path = decode_path(sv(req.target()));
    path_ = path ? *path : std::string(sv(req.target()));
    keep_alive_ = false;
    const bool form = path && is_form(route(*path, false).route);
    write(text(status, form ? "No" : reason));
  }

  void dispatch() {
    keep_pending();  // the start of a pipelined request
    state_ = State::Working;
    disarm();
    auto& req = parser_->get();
    ++served_;
    keep_alive_ = req.keep_alive() && !s_.stopping && served_ < s_.cfg.keep_alive_max;
    version_ = req.version();
    head_ = req.method() == http::verb::head;
    method_ = std::string(req.method_string());
    auto path = decode_path(sv(req.target()));
    if (!path) {
      path_ = std::string(sv(req.target()));
      parser_.reset();
      return write(text(400, "Bad Request"));
    }
    client_ = s_.caller(address_, sv(req["X-Real-IP"]));
    path_ = *path;
    if (s_.admin && is_admin_path(path_)) return dispatch_admin(req);
    if (s_.admin_only) {
      parser_.reset();
      return write(text(404, "Not Found"));
    }
    if (s_.daily) {
      if (auto daily = daily_target(*path)) return answer_daily(*daily, req);
    }
    if (s_.duels && is_duel_path(*path)) return answer_duel(std::move(*path), req);
    Request request =
        s_.handlers.read(req.method(), std::move(*path), std::move(req.body()), client_);
    parser_.reset();
    // A click waits for its commit without holding a thread; its answer comes back here.
    if (request.form) {
      std::function<void(Reply)> later = [self = shared_from_this()](Reply r) {
        self->answer_from_elsewhere(std::move(r));
      };
      if (s_.handlers.answer_later(request, later)) return;
    }
    if (!s_.handlers.on_worker(request)) return write(s_.handlers.answer(request));
    asio::post(s_.workers, [self = shared_from_this(), request = std::move(request)] {
      Reply r = self->s_.handlers.answer(request);
      self->answer_from_elsewhere(std::move(r));
    });
  }

  void dispatch_admin(http::request<http::string_body>& req) {
    AdminRequest request;
    request.method = req.method();
    request.path = path_;
    const auto target = sv(req.target());
    const auto q = target.find('?');
    if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
    request.body = std::move(req.body());
    request.client = client_;
    request.cookie = std::string(sv(req[http::field::cookie]));
    request.content_type = std::string(sv(req[http::field::content_type]));
    // Only a trusted front can say the caller came over https.
    request.https = s_.is_trusted(address_) && beast::iequals(req["X-Forwarded-Proto"], "https");
    parser_.reset();
    asio::post(s_.workers, [self = shared_from_this(), request = std::move(request)] {
      Reply r = self->s_.admin->answer(request);
      self->answer_from_elsewhere(std::move(r));
    });
  }

  // A board read from memory is answered here; the rest on a worker thread, and the answer comes
  // back to this strand whenever it is ready (a run waits for its verification on a verifier
  // thread, not here).
  void answer_daily(DailyTarget target, http::request<http::string_body>& req) {
    auto target_text = sv(req.target());
    auto q = target_text.find('?');
    std::string query =
        q == std::string_view::npos ? std::string() : std::string(target_text.substr(q + 1));
    if (auto now = s_.daily->answer_now(req.method(), target, query)) {
      parser_.reset();
      return write(std::move(*now));
    }
    asio::post(s_.workers,
               [self = shared_from_this(), target = std::move(target), method = req.method(),
                query = std::move(query), body = std::move(req.body()), client = client_] {
                 self->s_.daily->answer(method, target, query, body, client, [self](Reply r) {
                   self->answer_from_elsewhere(std::move(r));
                 });
               });
    parser_.reset();
  }

  // On a worker thread; a step's answer comes back here after its verification.
  void answer_duel(std::string path, http::request<http::string_body>& req) {
    auto target_text = sv(req.target());
    auto q = target_text.find('?');
    std::string query =
        q == std::string_view::npos ? std::string() : std::string(target_text.substr(q + 1));
    asio::post(s_.workers,
               [self = shared_from_this(), path = std::move(path), method = req.method(),
                query = std::move(query), body = std::move(req.body()), client = client_] {
                 self->s_.duels->answer(method, path, query, body, client, [self](Reply r) {
                   self->answer_from_elsewhere(std::move(r));
                 });
               });
    parser_.reset();
  }

  template <class Response>
  void fill(Response& res, const Reply& r) {
    res.result(static_cast<unsigned>(r.status));
    res.version(version_);
    res.set(http::field::content_type, r.content_type);
    for (const auto& [name, value] : r.headers) res.set(name, value);
    res.keep_alive(keep_alive_);
  }

  void write(Reply r) {
    if (state_ == State::Closing) return;
    state_ = State::Writing;
    arm(std::chrono::milliseconds(s_.cfg.write_timeout_ms));
    const int status = r.status;
    if (plain_reply_bytes(r, version_, keep_alive_, head_, out_))
      return send_flat(status, r.body.size());
    if (!r.file.empty()) {
      auto res = std::make_shared<http::response<http::file_body>>();
      error_code ec;
      res->body().open(r.file.c_str(), beast::file_mode::scan, ec);
      if (ec) return write(text(404, "Not Found"));
      fill(*res, r);
      res->prepare_payload();
      const std::size_t size = static_cast<std::size_t>(res->body().size());
      if (head_) {
        auto empty = std::make_shared<http::response<http::empty_body>>(
            res->base(), http::empty_body::value_type{});
        empty->content_length(size);
        return send(empty, status, size);
      }
      return send(res, status, size);
    }
    auto res = std::make_shared<http::response<http::string_body>>();
    fill(*res, r);
    const std::size_t size = r.body.size();
    res->body() = std::move(r.body);
    res->prepare_payload();
    if (head_) res->body().clear();  // HEAD: the length of what GET would send, no body
    send(res, status, size);
  }

  template <class Response>
  void send(std::shared_ptr<Response> res, int status, std::size_t size) {
    http::async_write(socket_, *res,
                      [self = shared_from_this(), res, status, size](error_code ec, std::size_t) {
                        self->on_written(ec, status, size);
                      });
  }

  // The answer is one buffer: sent at once when the socket takes it all (the usual case), the
  // rest when the client has read enough.
  void send_flat(int status, std::size_t size) {
    error_code ec;
    const std::size_t sent = socket_.write_some(asio::buffer(out_), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again || (!ec && sent < out_.size())) {
      const std::size_t from = ec ? 0 : sent;
      return asio::async_write(
          socket_, asio::buffer(out_.data() + from, out_.size() - from),
          [self = shared_from_this(), status, size](error_code e, std::size_t) {
            self->on_written(e, status, size);
          });
    }
    on_written(ec, status, size);
  }

  void on_written(error_code ec, int status, std::size_t size) {
    // A large answer's buffer is not kept for the next one.
    if (out_.capacity() > kMaxPlainBody + 1024) std::string().swap(out_);
    long long us =
        started_ == Clock::time_point{}
            ? -1
            : std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_)
                  .count();
    s_.log.access(client_.empty() ? address_ : client_, method_, path_, status, size, us);
    client_.clear();
    started_ = {};
    if (ec || state_ == State::Closing) return close_now();
    if (!keep_alive_) return linger_close();
    wait_request();
  }

  // Closes after the answer: no more sending, the client's unread bytes read and dropped for a
  // moment so that it gets the answer rather than a reset.
  void linger_close() {
    state_ = State::Closing;
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    arm(kLingerTime);
    drain();
  }

  void drain() {
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kMaxDrain) return self->close_now();
                              self->drain();
                            });
  }

  Impl& s_;
  Loop& loop_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::string address_;
  std::string client_;  // the caller of the current request (see Impl::caller)
  const bool counted_;
  State state_ = State::Idle;
  unsigned timer_gen_ = 0;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool timer_waiting_ = false;
  std::size_t served_ = 0;
  std::size_t drained_ = 0;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool head_ = false;
  Clock::time_point started_{};
  std::string method_, path_;
  std::string out_;  // the bytes of a plain answer, kept for the next one
  // The first read of every request, and the dropped bytes after a closing answer.
  std::array<char, 512> scratch_{};
  std::string_view pending_;  // bytes of scratch_ read but not parsed yet
};

void HttpServer::Impl::deliver(Loop& loop, std::shared_ptr<Session> session, Reply reply) {
  bool post;
  {
    std::lock_guard lock(loop.inbox_mutex);
    loop.inbox.emplace_back(std::move(session), std::move(reply));
    post = !loop.drain_posted;
    loop.drain_posted = true;
  }
  if (!post) return;
  asio::post(loop.io, [&loop] {
    std::vector<std::pair<std::shared_ptr<Session>, Reply>> batch;
    {
      std::lock_guard lock(loop.inbox_mutex);
      batch.swap(loop.inbox);
      loop.drain_posted = false;
    }
    for (auto& [session, reply] : batch) session->write(std::move(reply));
  });
}

void HttpServer::Impl::accept() {
  Loop& loop = *loops[next_loop];
  next_loop = (next_loop + 1) % loops.size();
  acceptor->async_accept(loop.io, [this, &loop](error_code ec, tcp::socket socket) {
    on_accept(ec, loop, std::move(socket));
  });
}

void HttpServer::Impl::on_accept(error_code ec, Loop& loop, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
  if (ec) {
    // Out of file descriptors or memory: wait a moment instead of spinning.
    log.error(std::string("accept failed: ") + ec.message());
    accept_pause->expires_after(std::chrono::milliseconds(50));
    accept_pause->async_wait([this](error_code e) {
      if (!e && acceptor->is_open()) accept();
    });
    return;
  }
  error_code aec;
  auto endpoint = socket.remote_endpoint(aec);
  std::string address = aec ? std::string("-") : endpoint.address().to_string();
  socket.set_option(tcp::no_delay(true), aec);
  const char* why = nullptr;
  if (admit(address, why)) {
    std::make_shared<Session>(*this, loop, std::move(socket), std::move(address), true)->start();
  } else {
    bool room;
    {
      std::lock_guard lock(conn_mutex);
      room = rejecting < cfg.max_connections;
      if (room) ++rejecting;
    }
    if (room)
      std::make_shared<Session>(*this, loop, std::move(socket), std::move(address), false)
          ->reject(why);
    // else: dropped at once; the socket closes here
  }
  accept();
}

HttpServer::HttpServer(Handlers& handlers, ServiceLog& log, const ServiceConfig& config,
                       AdminPages* admin, bool admin_only, Daily* daily, Duels* duels)
    : impl_(std::make_unique<Impl>(handlers, log, config, admin, admin_only)) {
  impl_->daily = daily;
  impl_->duels = duels;
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::trust_proxies() {
  Impl& s = *impl_;
  for (const auto& proxy : s.cfg.trusted_proxies) {
    error_code pec;
    auto a = asio::ip::make_address(proxy, pec);
    if (pec)
      throw std::runtime_error("trusted proxy \"" + quote(proxy) + "\" is not an IP address");
    s.trusted.insert(a.to_string());
  }
}

void HttpServer::start() {
  Impl& s = *impl_;
  error_code bec;
  auto address = asio::ip::make_address(s.cfg.host, bec);
  if (bec) {
    // A host name: the first address it resolves to.
    asio::ip::tcp::resolver resolver(s.loops.front()->io);
    auto found = resolver.resolve(s.cfg.host, std::to_string(s.cfg.port), bec);
    if (bec || found.empty())
      throw std::runtime_error("cannot listen on " + s.cfg.host + ": unknown host");
    address = found.begin()->endpoint().address();
  }
  tcp::endpoint endpoint(address, static_cast<unsigned short>(s.cfg.port));
  s.acceptor->open(endpoint.protocol(), bec);
  if (!bec) s.acceptor->set_option(asio::socket_base::reuse_address(true), bec);
  if (!bec) s.acceptor->bind(endpoint, bec);
  if (!bec) s.acceptor->listen(kListenBacklog, bec);
  if (bec)
    throw std::runtime_error("cannot listen on " + s.cfg.host + ":" + std::to_string(s.cfg.port) +
                             " (in use, or not an address of this machine?)");
  s.bound_port = s.acceptor->local_endpoint().port();

  s.running = true;
  s.accept();
  for (auto& loop : s.loops) loop->thread = std::thread([&io = loop->io] { io.run(); });
}

int HttpServer::port() const { return impl_->bound_port; }

void HttpServer::stop() {
  Impl& s = *impl_;
  if (!s.running.exchange(false)) return;
  s.stopping = true;
  // No new connection; every open one hears of the stop.
  std::promise<void> closed;
  asio::dispatch(s.acceptor->get_executor(), [&s, &closed] {
    error_code ec;
    s.acceptor->close(ec);
    s.accept_pause->cancel();
    closed.set_value();
  });
  closed.get_future().wait();
  std::vector<std::shared_ptr<Impl::Session>> live;
  {
    std::lock_guard lock(s.conn_mutex);
    for (auto& [ptr, weak] : s.sessions) {
      if (auto p = weak.lock()) live.push_back(std::move(p));
    }
  }
  for (auto& p : live) p->stop_notice();
  live.clear();
  // Every stage of a connection has its deadline, so this ends; the bound is for a storage
  // that hangs a worker.
  const auto bound = std::chrono::milliseconds(s.cfg.read_timeout_ms + s.cfg.write_timeout_ms) +
                     kLingerTime + kStopGrace + std::chrono::seconds(15);
  {
    std::unique_lock lock(s.conn_mutex);
    if (!s.conn_closed.wait_for(lock, bound,
                                [&] { return s.open_connections == 0 && s.rejecting == 0; }))
      s.log.error("connections still open at the stop; closing them");
  }
  s.workers.join();
  for (auto& loop : s.loops) {
    loop->guard.reset();
    loop->io.stop();
  }
  for (auto& loop : s.loops) loop->thread.join();
}

}  // namespace topbins::publisher
