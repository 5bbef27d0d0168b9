// The publisher's pages at /admin/: the overview (per application, 30 days of requests,
// impressions and clicks, charted and tabled, and the audit), one application's page (its catalog
// entry, pictures and figures), the requests by region and the boards. Behind a login: accounts
// made on the command line, a session cookie, a CSRF token in every form, wrong passwords slowed
// down. Every answer carries a strict Content-Security-Policy; every text is escaped. A change is
// written to the storage, the catalog cache refreshed at once (so the next ads-status or
// promotion request gets it) and the change audited.
#pragma once

#include <utility>  // before Beast: Asio's coroutine header needs std::exchange
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "publisher/admin_login_throttle.hpp"
#include "publisher/admin_store.hpp"
#include "publisher/catalog_cache.hpp"
#include "publisher/content_folder.hpp"
#include "publisher/daily.hpp"
#include "publisher/handlers.hpp"
#include "publisher/service_log.hpp"
#include "publisher/storage.hpp"

namespace topbins::publisher {

// One request to the pages, with the headers they read.
struct AdminRequest {
  boost::beast::http::verb method = boost::beast::http::verb::unknown;
  std::string path;   // %-decoded, no query
  std::string query;  // what follows '?', as sent
  std::string body;
  std::string client;  // the caller's address
  std::string cookie;  // the Cookie header
  std::string content_type;
  bool https = false;  // the trusted front says the caller came over https
};

struct AdminConfig {
  ContentFolder content;  // where uploaded pictures go (icons/, app_banners/)
  std::filesystem::path chart_js = "/usr/share/javascript/chart.js/chart.min.js";
  std::chrono::seconds session_length = std::chrono::hours(12);
  int refresh_ms = 1000;  // how soon other service processes on the same database see a change
  int board_cache_ms = 1000;  // how soon they see a hidden name (their boards' age)
};

// "/admin" and everything under "/admin/".
bool is_admin_path(std::string_view path);

// The largest request body the pages take: a picture upload with its form around it.
std::size_t admin_max_body(std::size_t max_picture);
// True for the addresses of the uploads ("/admin/apps/ID/icon", ".../banner") when the request
// carries a cookie shaped like a session's: only those may send a body past --max-body (the
// session itself is checked once the body is in).
bool admin_upload(std::string_view path, std::string_view cookie);

class AdminPages {
 public:
  // `daily`: the daily boards the boards page shows and moderates; null: none.
  AdminPages(Storage& storage, CatalogCache& cache, AdminStore& admins, ServiceLog& log,
             AdminConfig config, Daily* daily = nullptr);

  // The answer; an exception of the storage or the disk becomes 500 and a log line.
  Reply answer(const AdminRequest& request);

  static constexpr const char* kSessionCookie = "topbins_admin";
  static constexpr const char* kLoginCookie = "topbins_login";

 private:
  struct Session {
    std::string token_hash;
    AdminSession data;
  };

  Reply handle(const AdminRequest& request);
  std::optional<Session> session_of(const AdminRequest& request);
  Reply login_page(const AdminRequest& request, int status, const std::string& message);
  Reply login(const AdminRequest& request);
  Reply overview(const Session& s);
  Reply app_page(const Session& s, const std::string& id, const std::string& done,
                 int status = 200, const std::string& error = {}, const App* shown = nullptr);
  Reply app_change(const Session& s, const AdminRequest& request, const std::string& id);
  Reply app_upload(const Session& s, const AdminRequest& request, const std::string& id,
                   const char* folder);
  Reply app_picture(const std::string& id, const char* folder) const;
  Reply requests_page(const Session& s);
  Reply boards_page(const Session& s, const AdminRequest& request);
  Reply board_change(const Session& s, const AdminRequest& request, bool hide);
  Reply static_file(const std::string& name) const;
  void audit(const std::string& who, const std::string& what);

  Storage& storage_;
  CatalogCache& cache_;
  AdminStore& admins_;
  ServiceLog& log_;
  const AdminConfig config_;
  Daily* const daily_;
  LoginThrottle throttle_;
  const std::string dummy_hash_;  // checked for an unknown name, so that it takes as long
};

}  // namespace topbins::publisher
