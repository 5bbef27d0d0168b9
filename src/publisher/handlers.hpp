// The service's answers: one request in, one answer out, with the storage, the catalog cache and
// the content and web folders. No socket is in sight (the HTTP server reads the requests and
// sends the answers), so the answers are tested by calling them.
#pragma once

#include <utility>  // before Beast: Asio's coroutine header needs std::exchange
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "publisher/catalog_cache.hpp"
#include "publisher/content_folder.hpp"
#include "publisher/form.hpp"
#include "publisher/geo_locator.hpp"
#include "publisher/request.hpp"
#include "publisher/service_log.hpp"
#include "publisher/storage.hpp"
#include "publisher/storage_health.hpp"

namespace topbins::publisher {

inline constexpr const char* kText = "text/plain; charset=utf-8";

// One request as the handlers see it; make it with Handlers::read.
struct Request {
  boost::beast::http::verb method = boost::beast::http::verb::unknown;
  std::string path;  // %-decoded, no query
  std::string body;
  std::string client;  // the caller's address
  Target target;
  std::optional<Form> form;  // a form endpoint's POST body, when it is a well-formed form
};

// One answer: a text, or a file of the web folder sent from the disk.
struct Reply {
  int status = 200;
  std::string content_type = kText;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::filesystem::path file;  // when set, the body is this file
};

Reply text(int status, std::string body);

// The application each caller address last asked the ads status for: the house-ad request does
// not say who asks, and no application should be shown its own house ad. It keeps `capacity`
// callers at most; past that, the one not heard from for the longest is forgotten (never all of
// them at once).
class ClientMemory {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ClientMemory(std::size_t capacity) : capacity_(capacity) {}
  void remember(const std::string& client, const std::string& app);
  // The application `client` last asked for, when it asked within `within`; empty otherwise.
  std::string recall(const std::string& client, Clock::duration within) const;

 private:
  struct Entry {
    std::string client, app;
    Clock::time_point at;
  };
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> by_age_;  // the one heard from longest ago first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_client_;
};

struct HandlersConfig {
  ContentFolder content;
  std::filesystem::path web_root;          // canonical; empty: no /play/
  std::uint64_t max_web_file = 256 << 20;  // files of the web folder above this are not served
  std::uint64_t seed = 0;                  // 0: random; otherwise a fixed seed for the choices
  std::size_t max_clients_remembered = 100000;
  const GeoLocator* geo = nullptr;  // null: /json/ is not answered
};

class Handlers {
 public:
  Handlers(Storage& storage, CatalogCache& cache, StorageHealth& health, ServiceLog& log,
           HandlersConfig config);
  // Waits for the clicks still waiting for their commits (their answers call back here).
  ~Handlers();

  // A request with its route and, for a form endpoint's POST, its form: read here, once.
  Request read(boost::beast::http::verb method, std::string path, std::string body,
               std::string client) const;

  // True when the answer needs the storage or the disk: it is then made on a worker thread, the
  // others on the event loop.
  bool on_worker(const Request& request) const;

  // The answer; an exception of the storage or the disk becomes 500 "No" and a log line.
  Reply answer(const Request& request);

  // For a request whose answer waits for a commit (a click): starts it and returns true;
  // `reply` is then called with the answer, on a thread of the storage, once the click is
  // committed. False for any other request (answer it with answer()).
  bool answer_later(const Request& request, std::function<void(Reply)>& reply);

 private:
  Reply handle(const Request& request);
  Reply cp_manager(const Request& request, const Form& form);
  Reply ads_status(const Request& request, const Snapshot& snap, const std::string& identifier);
  Reply house_ads(const Request& request, const Form& form);
  Reply picture(const char* folder, const std::string& id) const;
  // The click a request reports, with the kind of event it is counted against; false when the
  // request is no click to store (answer() says why).
  bool click_of(const Request& request, Event& click, const char*& shown_kind) const;
  // The answer to a click once its commit is done (`error` when it failed); `what` names it in
  // the log.
  Reply click_answer(const char* what, std::exception_ptr error);
  // Stores the click of `request` and answers once it is committed.
  Reply click_now(const Request& request);
  Reply privacy_page() const;
  Reply web_file(const std::string& rel) const;

  // Runs one write of the storage; a failure is logged as `what` "not stored" and counts against
  // /healthz.
  template <class Write>
  bool store(const char* what, Write write);

  // Weighted random choice among the applications that pass `fits`; nullptr when none.
  template <class Fits>
  const App* choose(const Snapshot& snap, Fits fits);

  Storage& storage_;
  CatalogCache& cache_;
  StorageHealth& health_;
  ServiceLog& log_;
  const HandlersConfig config_;
  ClientMemory clients_;
  std::mutex rng_mutex_;
  std::mt19937_64 rng_;
  std::mutex clicks_mutex_;
  std::condition_variable clicks_done_;
  std::size_t clicks_waiting_ = 0;  // started by answer_later, not yet answered
};

}  // namespace topbins::publisher
