// The service's HTTP layer, Boost.Beast on Boost.Asio: a few event-loop threads hold every
// connection (an open connection is a socket, a timer and a small buffer, not a thread), and the
// requests whose answers touch the storage or the disk run on a small pool of worker threads so
// that a slow database never holds the loop. Every stage of a connection has a deadline: the
// first byte of a request, the whole request from that byte, the answer's write, the idle time
// between requests. Connections are capped in all and per client address; the stop answers every
// request in flight before it returns.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "publisher/admin_pages.hpp"
#include "publisher/daily.hpp"
#include "publisher/duel.hpp"
#include "publisher/handlers.hpp"
#include "publisher/service.hpp"
#include "publisher/service_log.hpp"

namespace topbins::publisher {

// The bytes of an answer with a text body of at most kMaxPlainBody bytes, exactly as Beast's
// serializer writes that reply (status line, Content-Type, the reply's headers, the Connection
// header of `keep_alive` for HTTP/`version` / 10.`version` % 10, Content-Length; for `head` the
// length without the body), so that it goes out in one write. False, with `out` undefined, for
// the replies left to Beast: a file, a status without a body, headers Beast would rewrite.
inline constexpr std::size_t kMaxPlainBody = 4096;
bool plain_reply_bytes(const Reply& r, unsigned version, bool keep_alive, bool head,
                       std::string& out);

class HttpServer {
 public:
  // Uses the connection, timeout, thread and address settings of `config`. With `admin`, the
  // paths under /admin/ are the publisher's pages; with `admin_only` nothing else is served.
  // `daily` (when given) answers the /v1/daily/ paths.
  HttpServer(Handlers& handlers, ServiceLog& log, const ServiceConfig& config,
             AdminPages* admin = nullptr, bool admin_only = false, Daily* daily = nullptr,
             Duels* duels = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Reads the trusted proxies' addresses; throws std::runtime_error when one is no IP address.
  void trust_proxies();
  // Binds the address and answers on background threads. Throws std::runtime_error when the
  // address cannot be bound.
  void start();
  int port() const;
  // Takes no new connection, answers every request in flight (with "Connection: close"), closes
  // idle connections, and returns once every connection is closed and the workers are done.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace topbins::publisher
