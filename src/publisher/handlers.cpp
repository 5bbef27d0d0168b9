/*
 * Turns a parsed request into a Reply, using the catalog snapshot, the storage and the content and
 * web folders. A request is first built by read(), which settles its route and form. A click may
 * then be taken by answer_later() and answered after its commit; for the rest, on_worker() tells
 * which thread suits and answer() makes the reply. Ads-status answers fill the client memory that
 * house ads consult, and both kinds of promotion share the weighted draw in choose(). Storage
 * writes report success or failure to the health object, which the health route reads back.
 */
#include "publisher/handlers.hpp"

#include <algorithm>
#include <future>
#include <string_view>

namespace topbins::publisher {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;

// A caller's last ads-status request names its application for the house-ad requests this long.
constexpr auto kClientMemory = std::chrono::hours(1);

bool is_form(Route r) { return r == Route::CpForm || r == Route::HouseForm; }

// A missing field and an empty one both give an empty string; a caller that must tell them apart
// asks form.count(), as house_ads() does for the platform.
std::string field(const Form& form, const char* name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// A click as the error log names it.
const char* click_name(const Event& click) {
  // The result is a string literal, so it stays valid in the commit callback after the event
  // itself has been moved into the storage.
  return click.kind == kEventHouseAdClick ? "house-ad click" : "click";
}

// Time and day come from one clock reading, so an event at midnight cannot carry the time of one
// day and the date of another. The day is a UTC day.
Event event_now(const char* kind, const Request& request) {
  Event e;
  auto now = std::chrono::system_clock::now();
  e.at = format_time(now);
  e.day = format_day(std::chrono::floor<std::chrono::days>(now));
  e.kind = kind;
  e.client = request.client;
  return e;
}

// A web build's versioned file, <name>.<8 or more hex digits>.<ext> (topbins.3fa9c0d1e2b4.wasm):
// its name changes whenever its bytes do, so a browser may keep it for good.
bool versioned_name(std::string_view name) {
  const auto ext = name.rfind('.');
  // The test for 0 also keeps `ext - 1` below from wrapping round to the largest size.
  if (ext == std::string_view::npos || ext == 0) return false;
  const auto dot = name.rfind('.', ext - 1);
  if (dot == std::string_view::npos || dot == 0) return false;
  // For topbins.3fa9c0d1e2b4.wasm the dots are at 7 and 20, so this takes the 12 characters from
  // position 8. Seven digits or an uppercase one make the name unversioned.
  const auto hex = name.substr(dot + 1, ext - dot - 1);
  return hex.size() >= 8 && std::all_of(hex.begin(), hex.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

Reply text(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// by_age_ holds the entries, oldest first, and by_client_ points into it; both change together
// under the mutex. With room for two, hearing from A, B, then A again leaves B in front, so a new
// caller C pushes out B.
void ClientMemory::remember(const std::string& client, const std::string& app) {
  std::lock_guard lock(mutex_);
  auto it = by_client_.find(client);
  if (it != by_client_.end()) {
    Entry& e = *it->second;
    if (e.app != app) e.app = app;
    e.at = Clock::now();
    // splice relinks the entry at the back without copying it, and its iterator stays valid, so
    // by_client_ needs no update.
    by_age_.splice(by_age_.end(), by_age_, it->second);
    return;
  }
  // Without this, a capacity of 0 would pass the next test at once and read the front of an empty
  // list.
  if (capacity_ == 0) return;
  if (by_client_.size() >= capacity_) {
    // The map entry goes first, because its key is read from the list entry removed next.
    by_client_.erase(by_age_.front().client);
    by_age_.pop_front();
  }
  by_age_.push_back({client, app, Clock::now()});
  by_client_.emplace(client, std::prev(by_age_.end()));
}

// Looking a caller up does not renew its age; only remember() does. An entry exactly `within` old
// already counts as expired, and it stays stored until it is renewed or pushed out.
std::string ClientMemory::recall(const std::string& client, Clock::duration within) const {
  std::lock_guard lock(mutex_);
  auto it = by_client_.find(client);
  if (it == by_client_.end() || Clock::now() - it->second->at >= within) return {};
  return it->second->app;
}

Handlers::Handlers(Storage& storage, CatalogCache& cache, StorageHealth& health, ServiceLog& log,
                   HandlersConfig config)
    : storage_(storage),
      cache_(cache),
      health_(health),
      log_(log),
      config_(std::move(config)),
      clients_(config_.max_clients_remembered) {
  // Reads config_ rather than the parameter, which has been moved from by now.
  rng_.seed(config_.seed ? config_.seed : std::random_device{}());
}

Handlers::~Handlers() {
  std::unique_lock lock(clicks_mutex_);
  // The commit callbacks use this object's log, health and mutex, so its members must outlive the
  // last of them.
  clicks_done_.wait(lock, [&] { return clicks_waiting_ == 0; });
}

Request Handlers::read(http::verb method, std::string path, std::string body,
                       std::string client) const {
  Request r;
  r.method = method;
  // The route is worked out before the next line moves the path away.
  r.target = route(path, !config_.web_root.empty());
  r.path = std::move(path);
  r.body = std::move(body);
  r.client = std::move(client);
  if (is_form(r.target.route) && method == http::verb::post) {
    std::string why;
    // The parser's reason is dropped: a malformed body leaves `form` empty, and handle() answers
    // that with 400.
    r.form = parse_form(r.body, why);
  }
  return r;
}

// An ads-status request is answered from memory and stays on the event loop, as does a CpForm body
// that is not a form. A house-ad POST goes to a worker whatever it holds.
bool Handlers::on_worker(const Request& request) const {
  switch (request.target.route) {
    case Route::CpForm: return request.form && field(*request.form, "request") != "AdsStatus";
    case Route::HouseForm: return request.method == http::verb::post;
    case Route::Icon:
    case Route::Banner:
    case Route::Privacy:
    case Route::Web: return request.method == http::verb::get || request.method == http::verb::head;
    default: return false;
  }
}

// A failure that ends up here is logged but leaves the health state alone, unlike one caught by
// store() or given to click_answer().
Reply Handlers::answer(const Request& request) {
  try {
    return handle(request);
  } catch (const std::exception& e) {
    log_.error(std::string("request failed: ") + e.what());
  } catch (...) { log_.error("request failed"); }
  return text(500, "No");
}

bool Handlers::answer_later(const Request& request, std::function<void(Reply)>& reply) {
  Event click;
  const char* shown_kind = nullptr;
  try {
    if (!click_of(request, click, shown_kind)) return false;
  } catch (const std::exception&) {
    return false;  // answer() says what went wrong
  }
  // Taken now, since the click is moved into the storage below.
  const char* what = click_name(click);
  {
    // Counted before the click is handed over, because the commit may call back before
    // record_click() returns.
    std::lock_guard lock(clicks_mutex_);
    ++clicks_waiting_;
  }
  auto answered = [this] {
    // Notifying under the lock keeps the destructor from going on, and destroying the condition
    // variable, until notify_all() has returned.
    std::lock_guard lock(clicks_mutex_);
    if (--clicks_waiting_ == 0) clicks_done_.notify_all();
  };
  try {
    storage_.record_click(std::move(click), shown_kind,
                          [this, what, answered, reply](std::exception_ptr error) {
                            // An exception from `reply` must not skip answered(): the count would
                            // never return to zero and the destructor would wait forever.
                            try {
                              reply(click_answer(what, error));
                            } catch (...) {}  // the connection is gone
                            answered();
                          });
  } catch (...) {
    answered();
    // `reply` can still be called here, because the callback captured its own copy.
    reply(click_answer(what, std::current_exception()));
  }
  return true;
}

// `click` and `shown_kind` are set just for a click worth storing; on false the caller must not
// use them. `shown_kind` tells the storage which earlier kind of event the click belongs to.
bool Handlers::click_of(const Request& request, Event& click, const char*& shown_kind) const {
  if (request.method != http::verb::post || !request.form) return false;
  const Form& form = *request.form;
  const std::string kind = field(form, "request");
  const std::string identifier = field(form, "identifier");
  if (request.target.route == Route::CpForm) {
    // Only a valid identifier of the catalog; the others are answered by cp_manager.
    if (kind != "ClickUpdate" || !is_valid_identifier(identifier)) return false;
    if (!cache_.current()->find(identifier)) return false;
    click = event_now(kEventPromotionClick, request);
    shown_kind = kEventPromotion;
  } else if (request.target.route == Route::HouseForm) {
    // A house-ad click may come without an identifier, but one that is present must be valid.
    if (kind != "OnClick" || (!identifier.empty() && !is_valid_identifier(identifier)))
      return false;
    click = event_now(kEventHouseAdClick, request);
    shown_kind = kEventHouseAd;
  } else {
    return false;
  }
  click.identifier = identifier;
  return true;
}

Reply Handlers::click_answer(const char* what, std::exception_ptr error) {
  if (error) {
    // Rethrowing is the way to get at the message inside an exception_ptr.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log_.error(std::string(what) + " not stored: " + e.what());
    } catch (...) { log_.error(std::string(what) + " not stored"); }
    health_.write_failed();
    return text(503, "No");
  }
  health_.write_succeeded();
  return text(200, "OK");
}

// Stores a click and waits for its commit.
Reply Handlers::click_now(const Request& request) {
  Event click;
  const char* shown_kind = nullptr;
  if (!click_of(request, click, shown_kind)) return text(400, "No");
  const char* what = click_name(click);
  std::promise<std::exception_ptr> committed;
  auto result = committed.get_future();
  storage_.record_click(std::move(click), shown_kind,
                        [&committed](std::exception_ptr e) { committed.set_value(e); });
  // get() blocks this thread until the storage calls back, which is why on_worker() sends clicks
  // to a worker. A null exception means the commit succeeded.
  return click_answer(what, result.get());
}

Reply Handlers::handle(const Request& request) {
  const Route route = request.target.route;
  if (is_form(route)) {
    if (request.method != http::verb::post) {
      Reply r = text(405, "No");
      r.headers.emplace_back("Allow", "POST");
      return r;
    }
    // The form endpoints' callers read anything but "Yes" as ads off and "No" as nothing to
    // promote, so their errors say "No" too.
    if (!request.form) return text(400, "No");
    return route == Route::CpForm ? cp_manager(request, *request.form)
                                  : house_ads(request, *request.form);
  }
  // HEAD gets the same reply as GET, body included; the HTTP server leaves the body out when it
  // sends.
  const bool get = request.method == http::verb::get || request.method == http::verb::head;
  if (!get) return text(404, "Not Found");
  switch (route) {
    case Route::Icon: return picture("icons", request.target.name);
    case Route::Banner: return picture("app_banners", request.target.name);
    case Route::Privacy: return privacy_page();
    case Route::Health:
      return health_.healthy() ? text(200, "ok") : text(503, "storage unavailable");
    case Route::WebRedirect: {
      Reply r = text(301, "Moved Permanently");
      r.headers.emplace_back("Location", "/play/");
      return r;
    }
    case Route::Web: return web_file(request.target.name);
    case Route::Geo: {
      if (!config_.geo) return text(404, "Not Found");
      Reply r = text(200, config_.geo->answer(request.client));
      r.content_type = "application/json; charset=utf-8";
      // The answer depends on who asks, so no cache may hand it to another caller.
      r.headers.emplace_back("Cache-Control", "no-store");
      return r;
    }
    default: return text(404, "Not Found");
  }
}

// Catches just std::exception; anything else goes up to answer(). The promotion and house-ad paths
// ignore the result, so a failed write costs the record but not the answer.
template <class Write>
bool Handlers::store(const char* what, Write write) {
  try {
    write();
  } catch (const std::exception& e) {
    log_.error(std::string(what) + " not stored: " + e.what());
    health_.write_failed();
    return false;
  }
  health_.write_succeeded();
  return true;
}

// Goes over the applications twice, first to add up the weights, then to find where the draw
// falls, so `fits` must answer the same both times.
template <class Fits>
const App* Handlers::choose(const Snapshot& snap, Fits fits) {
  double total = 0;
  for (std::size_t i = 0; i < snap.apps.size(); ++i) {
    if (fits(i)) total += snap.apps[i].weight;
  }
  // Also the outcome when those that fit all weigh zero.
  if (total <= 0) return nullptr;
  double r;
  {
    // Each draw changes the generator's state, and answers are made on several threads at once.
    std::lock_guard lock(rng_mutex_);
    r = std::uniform_real_distribution<double>(0, total)(rng_);
  }
  const App* last = nullptr;
  for (std::size_t i = 0; i < snap.apps.size(); ++i) {
    if (!fits(i)) continue;
    last = &snap.apps[i];
    // With weights 1 and 3 the total is 4. A draw of 2.5 is not below 1, so it drops to 1.5, which
    // is below 3 and picks the second.
    if (r < snap.apps[i].weight) return last;
    r -= snap.apps[i].weight;
  }
  return last;  // rounding at the very end
}

Reply Handlers::ads_status(const Request& request, const Snapshot& snap,
                           const std::string& identifier) {
  const App* self = snap.find(identifier);
  // Unknown applications are all counted under one shared name.
  cache_.count_ads_status(self ? identifier : std::string(CatalogCache::kUnknownApp));
  // Remembered even when its ads are off, but just for applications of the catalog.
  if (self) clients_.remember(request.client, identifier);
  return text(200, self && self->ads ? "Yes" : "No");
}

Reply Handlers::cp_manager(const Request& request, const Form& form) {
  const std::string kind = field(form, "request");
  const std::string identifier = field(form, "identifier");
  if ((kind == "AdsStatus" || kind == "NewRequest" || kind == "ClickUpdate") &&
      !is_valid_identifier(identifier)) {
    return text(400, "No");
  }
  // One snapshot serves the whole request: the own-application test below compares addresses and
  // has_icon goes by index, so both hold only within the same snapshot.
  auto snap = cache_.current();
  const App* self = snap->find(identifier);

  if (kind == "AdsStatus") return ads_status(request, *snap, identifier);

  if (kind == "NewRequest") {
    auto platform = parse_platform(field(form, "platform"));
    if (!platform) return text(400, "No");
    if (!self) return text(200, "No");  // only the publisher's own applications
    const App* chosen = choose(*snap, [&](std::size_t i) {
      const App& a = snap->apps[i];
      return &a != self && a.promote && a.runs_on(*platform) && snap->has_icon[i];
    });
    Event e = event_now(kEventPromotion, request);
    e.identifier = identifier;
    // The request is recorded even when nothing could be promoted, with this field empty.
    e.promoted = chosen ? chosen->identifier : "";
    e.city = field(form, "city");
    e.country = field(form, "country");
    e.region = field(form, "region");
    e.platform = platform_name(*platform);
    e.lon = field(form, "Lon");
    e.lat = field(form, "Lat");
    store("promotion request", [&] { storage_.record_event(e); });
    return text(200, chosen ? chosen->identifier : "No");
  }

  if (kind == "ClickUpdate") {
    if (!self) return text(200, "OK");  // nothing to count against
    // The click names the application it happened in; the one clicked is the one last
    // promoted to this caller there. The answer waits for the click's commit.
    return click_now(request);
  }

  return text(400, "No");
}

Reply Handlers::house_ads(const Request& request, const Form& form) {
  const std::string kind = field(form, "request");
  // Optional: a caller that names itself is never shown its own house ad.
  const std::string identifier = field(form, "identifier");
  if (!identifier.empty() && !is_valid_identifier(identifier)) return text(400, "No");
  // A caller that gives no identifier is taken for the application its address last asked the ads
  // status for. If none is remembered this is empty and rules out no named application.
  const std::string exclude =
      identifier.empty() ? clients_.recall(request.client, kClientMemory) : identifier;

  if (kind == "NewRequest") {
    // Optional: a caller that names its platform is only shown applications that run there.
    std::optional<Platform> platform;
    // Tests for presence rather than content: an absent platform means no filter, while an
    // unreadable one is refused.
    if (form.count("platform")) {
      platform = parse_platform(field(form, "platform"));
      if (!platform) return text(400, "No");
    }
    auto snap = cache_.current();
    const App* chosen = choose(*snap, [&](std::size_t i) {
      const App& a = snap->apps[i];
      // Compared by identifier, since the exclusion may come from the client memory and not from
      // this snapshot. Unlike a promotion, a house ad needs a banner as well as an icon.
      return a.identifier != exclude && a.promote && (!platform || a.runs_on(*platform)) &&
             snap->has_icon[i] && snap->has_banner[i];
    });
    // No house ad to show: an error status, so the caller keeps its panel as it is rather
    // than splitting an answer that has no three pieces.
    if (!chosen) return text(404, "No");
    Event e = event_now(kEventHouseAd, request);
    // Holds what the caller itself sent, not the remembered application used for the exclusion.
    e.identifier = identifier;
    e.promoted = chosen->identifier;
    store("house ad", [&] { storage_.record_event(e); });
    return text(200, chosen->title + "$" + chosen->identifier + "$" + chosen->subtitle);
  }

  if (kind == "OnClick") {
    // The click report carries no identifier: it belongs to the house ad last served to
    // this caller.
    return click_now(request);
  }

  return text(400, "No");
}

Reply Handlers::picture(const char* folder, const std::string& id) const {
  std::uint64_t size = 0;
  fs::path p = config_.content.picture_file(folder, id, size);
  Reply r;
  // The content is checked as well as the path, so a file that is not a PNG answers 404. A body
  // already read is dropped with `r`.
  if (p.empty() || !read_whole(p, size, r.body) || !is_png(r.body)) return text(404, "Not Found");
  r.content_type = "image/png";
  r.headers.emplace_back("Cache-Control", "max-age=300");
  return r;
}

Reply Handlers::privacy_page() const {
  const fs::path& root = config_.content.root();
  std::error_code ec;
  // canonical() fails on a missing file and resolves symbolic links, so the inside() test sees the
  // real location and refuses a link that leads out of the folder.
  fs::path p = fs::canonical(root / "privacy_policy.html", ec);
  if (ec || !inside(p, root) || !fs::is_regular_file(p, ec)) return text(404, "Not Found");
  auto size = fs::file_size(p, ec);
  Reply r;
  if (ec || size > config_.content.max_file() || !read_whole(p, size, r.body))
    return text(404, "Not Found");
  r.content_type = "text/html; charset=utf-8";
  r.headers.emplace_back("Cache-Control", "max-age=300");
  return r;
}

// A file of the web folder: only regular files inside it (symbolic links resolved first), a
// folder's index.html for a folder.
Reply Handlers::web_file(const std::string& rel) const {
  const fs::path& web_root = config_.web_root;
  std::error_code ec;
  fs::path p = fs::canonical(web_root / rel, ec);
  // The root itself is let through for an empty `rel`, which asks for the start page. An absolute
  // `rel` would replace web_root in the join above, and this test then refuses it unless it leads
  // back inside.
  if (ec || (p != web_root && !inside(p, web_root))) return text(404, "Not Found");
  if (fs::is_directory(p, ec)) {
    if (!rel.empty() && rel.back() != '/') {
      Reply r = text(301, "Moved Permanently");
      // "docs" is sent on to "/play/docs/", because a browser resolves the page's relative links
      // against the last slash.
      r.headers.emplace_back("Location", "/play/" + rel + "/");
      return r;
    }
    // Resolved and tested again, as index.html may itself be a link leading elsewhere.
    p = fs::canonical(p / "index.html", ec);
    if (ec || !inside(p, web_root)) return text(404, "Not Found");
  } else if (!rel.empty() && rel.back() == '/') {
    return text(404, "Not Found");
  }
  if (!fs::is_regular_file(p, ec)) return text(404, "Not Found");
  auto size = fs::file_size(p, ec);
  if (ec || size > config_.max_web_file) return text(404, "Not Found");
  Reply r;
  // Only the path is set; the HTTP server opens the file and sends it from disk, so a large one is
  // not held in `body`.
  r.file = p;
  r.content_type = mime_type(p.filename().string());
  // The page, its service worker and manifest are asked for again each time; they name the
  // versioned files, which are kept.
  const std::string_view asked = std::string_view(rel).substr(rel.rfind('/') + 1);
  // Goes by the name asked for, not the resolved one, so a plain name linked to a versioned file
  // is still checked each time. For "js/app.0a1b2c3d.js" it tests "app.0a1b2c3d.js"; without a
  // slash, rfind's npos plus 1 is 0 and the whole name is taken.
  r.headers.emplace_back(
      "Cache-Control", versioned_name(asked) ? "public, max-age=31536000, immutable" : "no-cache");
  // Same-origin isolation, so that the page may use threads (shared memory).
  r.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
  // Browsers grant shared memory only when this header and the one above are both present.
  r.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
  return r;
}

}  // namespace topbins::publisher
