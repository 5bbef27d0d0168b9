#include "publisher/admin_pages.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "publisher/admin_html.hpp"
#include "publisher/admin_multipart.hpp"
#include "publisher/admin_password.hpp"
#include "publisher/admin_stats.hpp"
#include "publisher/form.hpp"
#include "publisher/log_text.hpp"
#include "publisher/request.hpp"

namespace topbins::publisher {
namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::system_clock;

constexpr int kDays = 30;
constexpr int kRequestsShown = 1000;  // promotion requests the region figures are made from
constexpr int kAuditShown = 50;
constexpr int kBoardShown = 200;  // rows of a day's board on its page

// No script but the served files, no style but the served sheet, no framing, no outside address.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

const FormLimits kAdminForm{16, 32, 2048};

void secure(Reply& r) {
  r.headers.emplace_back("Content-Security-Policy", kPolicy);
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  bool cached = false;
  for (const auto& [k, v] : r.headers) cached = cached || k == "Cache-Control";
  if (!cached) r.headers.emplace_back("Cache-Control", "no-store");
}

Reply html(int status, std::string body) {
  Reply r = text(status, std::move(body));
  r.content_type = "text/html; charset=utf-8";
  return r;
}

Reply redirect(const std::string& location, int status = 303) {
  Reply r = html(status, "<!DOCTYPE html><a href=\"" + html_escape(location) + "\">" +
                             html_escape(location) + "</a>\n");
  r.headers.emplace_back("Location", location);
  return r;
}

// A message page with no navigation (no session, or the session is not trusted for this).
Reply bare_page(int status, const std::string& title, const std::string& message) {
  return html(status, html_page(title, "", "",
                                "<section class=\"login\"><h1>" + html_escape(title) +
                                    "</h1><p>" + html_escape(message) +
                                    "</p><p><a href=\"/admin/login\">Log in</a></p></section>"));
}

std::string cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto semi = header.find(';');
    std::string_view item = header.substr(0, semi);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=')
      return std::string(item.substr(name.size() + 1));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return {};
}

std::string query_value(std::string_view query, std::string_view key) {
  std::string why;
  auto form = parse_form(query, why);
  if (!form) return {};
  auto it = form->find(key);
  return it == form->end() ? std::string() : it->second;
}

std::string cookie(const char* name, const std::string& value, const char* path,
                   std::int64_t max_age, bool https) {
  return std::string(name) + "=" + value + "; Path=" + path +
         "; Max-Age=" + std::to_string(max_age) + "; HttpOnly; SameSite=Strict" +
         (https ? "; Secure" : "");
}

bool is_hex(const std::string& s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string field(const Form& f, const char* name) {
  auto it = f.find(name);
  return it == f.end() ? std::string() : it->second;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

// The last kDays days (UTC), the oldest first.
std::vector<std::string> last_days() {
  const auto today = std::chrono::floor<std::chrono::days>(Clock::now());
  std::vector<std::string> days;
  for (int i = kDays - 1; i >= 0; --i) days.push_back(format_day(today - std::chrono::days(i)));
  return days;
}

std::int64_t requests_of(const DailyRow& r) { return r.ads_status + r.promo_requests; }
std::int64_t impressions_of(const DailyRow& r) { return r.promoted + r.house_ads; }
std::int64_t clicks_of(const DailyRow& r) { return r.cp_clicked + r.house_clicks; }

std::string rate(std::int64_t clicks, std::int64_t impressions) {
  if (impressions == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", 100.0 * static_cast<double>(clicks) /
                                                static_cast<double>(impressions));
  return buf;
}

double rate_value(std::int64_t clicks, std::int64_t impressions) {
  if (impressions == 0) return 0;
  return std::round(1000.0 * static_cast<double>(clicks) / static_cast<double>(impressions)) / 10;
}

using Stats = std::map<std::pair<std::string, std::string>, DailyRow>;

std::string canvas(const nlohmann::json& plan, const std::string& label) {
  return "<div class=\"chart\"><canvas role=\"img\" aria-label=\"" + html_escape(label) +
         "\" data-chart=\"" + html_escape(plan.dump()) + "\"></canvas></div>";
}

// One application's chart and, under it, its rows of `stats` in the last kDays days.
std::string figures(const Stats& stats, const std::string& id) {
  const auto days = last_days();
  nlohmann::json requests = nlohmann::json::array(), impressions = nlohmann::json::array(),
                 clicks = nlohmann::json::array(), ctr = nlohmann::json::array(),
                 labels = nlohmann::json::array();
  std::string rows;
  DailyRow total;
  for (const auto& day : days) {
    labels.push_back(day.substr(5));
    auto it = stats.find({day, id});
    const DailyRow r = it == stats.end() ? DailyRow{} : it->second;
    requests.push_back(requests_of(r));
    impressions.push_back(impressions_of(r));
    clicks.push_back(clicks_of(r));
    ctr.push_back(rate_value(clicks_of(r), impressions_of(r)));
    if (it == stats.end()) continue;
    total.ads_status += r.ads_status;
    total.promoted += r.promoted;
    total.house_ads += r.house_ads;
    total.cp_clicked += r.cp_clicked;
    total.house_clicks += r.house_clicks;
    total.promo_requests += r.promo_requests;
    rows += "<tr><td>" + day + "</td>";
    for (std::int64_t v : {r.ads_status, r.promo_requests, r.promoted, r.cp_clicks, r.cp_clicked,
                           r.house_ads, r.house_clicks})
      rows += "<td>" + std::to_string(v) + "</td>";
    rows += "<td>" + rate(clicks_of(r), impressions_of(r)) + "</td></tr>";
  }
  nlohmann::json plan = {
      {"type", "line"},
      {"labels", labels},
      {"series",
       {{{"label", "Requests"}, {"values", requests}},
        {{"label", "Impressions"}, {"values", impressions}},
        {{"label", "Clicks"}, {"values", clicks}},
        {{"label", "Click-through"}, {"values", ctr}, {"axis", "rate"}}}}};
  std::string out = "<p>Last " + std::to_string(kDays) + " days: " +
                    std::to_string(requests_of(total)) + " requests, " +
                    std::to_string(impressions_of(total)) + " impressions, " +
                    std::to_string(clicks_of(total)) + " clicks, click-through " +
                    html_escape(rate(clicks_of(total), impressions_of(total))) + ".</p>";
  out += canvas(plan, "Requests, impressions, clicks and click-through per day");
  out += "<div class=\"table\"><table class=\"stats\" data-app=\"" + html_escape(id) +
         "\"><thead><tr><th>day</th><th>ads_status</th><th>promo_reqs</th><th>promoted</th>"
         "<th>cp_clicks</th><th>cp_clicked</th><th>house_ads</th><th>house_clicks</th>"
         "<th>click-through</th></tr></thead><tbody>" +
         rows + "</tbody></table></div>";
  if (rows.empty()) out += "<p>No requests in these days.</p>";
  return out;
}

std::string yes_no(bool b) { return b ? "on" : "off"; }

// What changed between two entries of the same application, for the audit.
std::string changes(const App& a, const App& b) {
  std::string out;
  auto add = [&](const std::string& what) { out += (out.empty() ? "" : "; ") + what; };
  if (a.title != b.title) add("title \"" + quote(a.title, 60) + "\" -> \"" + quote(b.title, 60) + "\"");
  if (a.subtitle != b.subtitle)
    add("subtitle \"" + quote(a.subtitle, 60) + "\" -> \"" + quote(b.subtitle, 60) + "\"");
  if (platform_list(a) != platform_list(b))
    add("platforms " + platform_list(a) + " -> " + platform_list(b));
  if (a.ads != b.ads) add("ads " + yes_no(a.ads) + " -> " + yes_no(b.ads));
  if (a.promote != b.promote) add("promoted " + yes_no(a.promote) + " -> " + yes_no(b.promote));
  if (a.weight != b.weight) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "weight %g -> %g", a.weight, b.weight);
    add(buf);
  }
  return out;
}

// A text shaped like "YYYY-MM-DD" (the board checks that it is a real day).
bool date_shaped(const std::string& s) {
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i == 4 || i == 7 ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

std::string board_address(const std::string& date, const char* done) {
  return "/admin/boards?date=" + date + (done ? std::string("&done=") + done : std::string());
}

std::optional<double> parse_weight(const std::string& s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

bool is_admin_path(std::string_view path) {
  return path == "/admin" || path.substr(0, 7) == "/admin/";
}

std::size_t admin_max_body(std::size_t max_picture) { return max_picture + 64 * 1024; }

bool admin_upload(std::string_view path, std::string_view cookie) {
  constexpr std::string_view kApps = "/admin/apps/";
  if (path.substr(0, kApps.size()) != kApps) return false;
  const auto ends = [&](std::string_view tail) {
    return path.size() > kApps.size() + tail.size() &&
           path.substr(path.size() - tail.size()) == tail;
  };
  return (ends("/icon") || ends("/banner")) &&
         is_hex(cookie_value(cookie, AdminPages::kSessionCookie), 64);
}

AdminPages::AdminPages(Storage& storage, CatalogCache& cache, AdminStore& admins, ServiceLog& log,
                       AdminConfig config, Daily* daily)
    : storage_(storage),
      cache_(cache),
      admins_(admins),
      log_(log),
      config_(std::move(config)),
      daily_(daily),
      dummy_hash_(hash_password(random_hex(16))) {}

Reply AdminPages::answer(const AdminRequest& request) {
  Reply r;
  try {
    r = handle(request);
  } catch (const std::exception& e) {
    log_.error(std::string("admin request failed: ") + e.what());
    r = bare_page(500, "Error", "The storage or the disk failed; see the service's log.");
  }
  secure(r);
  return r;
}

void AdminPages::audit(const std::string& who, const std::string& what) {
  admins_.audit({format_time(Clock::now()), who, what});
}

std::optional<AdminPages::Session> AdminPages::session_of(const AdminRequest& request) {
  const std::string token = cookie_value(request.cookie, kSessionCookie);
  if (!is_hex(token, 64)) return std::nullopt;
  Session s;
  s.token_hash = token_hash(token);
  auto found = admins_.find_session(s.token_hash, unix_now());
  if (!found) return std::nullopt;
  s.data = std::move(*found);
  return s;
}

Reply AdminPages::handle(const AdminRequest& request) {
  const std::string& path = request.path;
  const bool get = request.method == http::verb::get || request.method == http::verb::head;
  const bool post = request.method == http::verb::post;
  if (path == "/admin") return redirect("/admin/", 301);
  if (path.rfind("/admin/static/", 0) == 0) {
    if (!get) return bare_page(405, "Not allowed", "Only GET here.");
    return static_file(path.substr(14));
  }
  if (path == "/admin/login") {
    if (post) return login(request);
    if (!get) return bare_page(405, "Not allowed", "GET or POST only.");
    if (session_of(request)) return redirect("/admin/");
    return login_page(request, 200, "");
  }

  auto session = session_of(request);
  if (!session) {
    if (get) return redirect("/admin/login");
    return bare_page(401, "Log in first", "This needs a session; log in again.");
  }
  const Session& s = *session;

  // Every form carries the session's token: a page of another site cannot post here for it.
  std::optional<Form> form;
  std::vector<MultipartPart> parts;
  if (post) {
    std::string csrf;
    const std::string boundary = multipart_boundary(request.content_type);
    if (!boundary.empty()) {
      auto parsed = parse_multipart(request.body, boundary);
      if (!parsed) return bare_page(400, "Bad request", "The upload could not be read.");
      parts = std::move(*parsed);
      for (const auto& p : parts)
        if (p.name == "csrf" && p.filename.empty()) csrf = p.data;
    } else {
      std::string why;
      form = parse_form(request.body, why, kAdminForm);
      if (!form) return bare_page(400, "Bad request", "The form could not be read: " + why);
      csrf = field(*form, "csrf");
    }
    if (csrf.empty() || !same_secret(csrf, s.data.csrf))
      return bare_page(403, "Forbidden",
                       "The form's token is missing or belongs to another session; nothing was "
                       "changed. Open the page again and repeat.");
  } else if (!get) {
    return bare_page(405, "Not allowed", "GET or POST only.");
  }

  if (path == "/admin/logout") {
    if (!post) return redirect("/admin/");
    admins_.remove_session(s.token_hash);
    Reply r = redirect("/admin/login");
    r.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, "", "/admin/", 0, request.https));
    return r;
  }
  if (path == "/admin/") return post ? redirect("/admin/") : overview(s);
  if (path == "/admin/requests") return post ? redirect(path) : requests_page(s);
  if (path == "/admin/boards") return post ? redirect(path) : boards_page(s, request);
  if (path == "/admin/boards/hide" || path == "/admin/boards/show") {
    if (!post) return redirect("/admin/boards");
    return board_change(s, request, path == "/admin/boards/hide");
  }

  constexpr std::string_view kApps = "/admin/apps/";
  if (path.rfind(kApps, 0) == 0) {
    std::string rest = path.substr(kApps.size());
    std::string tail;
    for (const char* t : {"/icon.png", "/banner.png", "/icon", "/banner"}) {
      const std::string_view ts(t);
      if (rest.size() > ts.size() && rest.compare(rest.size() - ts.size(), ts.size(), ts) == 0) {
        tail = t;
        rest.resize(rest.size() - ts.size());
        break;
      }
    }
    if (!is_valid_identifier(rest)) return bare_page(404, "Not found", "No such page.");
    if (tail.empty())
      return post ? app_change(s, request, rest)
                  : app_page(s, rest, query_value(request.query, "done"));
    const char* folder = tail.find("icon") != std::string::npos ? "icons" : "app_banners";
    if (tail.size() > 4 && tail.compare(tail.size() - 4, 4, ".png") == 0)
      return get ? app_picture(rest, folder) : bare_page(405, "Not allowed", "GET only.");
    if (!post) return redirect(std::string(kApps) + rest);
    AdminRequest upload = request;
    upload.body.clear();
    for (auto& p : parts) {
      if (p.name == "picture") upload.body = std::move(p.data);
    }
    return app_upload(s, upload, rest, folder);
  }
  return bare_page(404, "Not found", "No such page.");
}

Reply AdminPages::static_file(const std::string& name) const {
  Reply r;
  if (name == "admin.js") {
    r = text(200, admin_script());
    r.content_type = "text/javascript; charset=utf-8";
  } else if (name == "admin.css") {
    r = text(200, admin_style());
    r.content_type = "text/css; charset=utf-8";
  } else if (name == "chart.min.js") {
    // Debian's libjs-chart.js, from its own files: the pages load nothing from outside.
    std::error_code ec;
    const auto size = std::filesystem::file_size(config_.chart_js, ec);
    if (ec || size > (8u << 20) || !read_whole(config_.chart_js, size, r.body))
      return text(404, "Not Found");
    r.status = 200;
    r.content_type = "text/javascript; charset=utf-8";
  } else {
    return text(404, "Not Found");
  }
  r.headers.emplace_back("Cache-Control", "max-age=300");
  return r;
}

Reply AdminPages::login_page(const AdminRequest& request, int status, const std::string& message) {
  // The login form's own token, matched against a cookie of the same value (no session yet).
  const std::string token = random_hex(16);
  std::string body = "<section class=\"login\"><h1>Log in</h1>";
  if (!message.empty()) body += "<p class=\"error\">" + html_escape(message) + "</p>";
  body +=
      "<form method=\"post\" action=\"/admin/login\" class=\"edit\">"
      "<input type=\"hidden\" name=\"csrf\" value=\"" +
      token +
      "\"><label>Name <input type=\"text\" name=\"name\" autocomplete=\"username\" required "
      "maxlength=\"64\"></label><label>Password <input type=\"password\" name=\"password\" "
      "autocomplete=\"current-password\" required></label><button type=\"submit\">Log "
      "in</button></form><p>Accounts are made on the server: <code>topbins-publisher admin add "
      "NAME</code>.</p></section>";
  Reply r = html(status, html_page("Log in", "", "", body));
  r.headers.emplace_back("Set-Cookie",
                         cookie(kLoginCookie, token, "/admin/login", 3600, request.https));
  return r;
}

Reply AdminPages::login(const AdminRequest& request) {
  const auto now = LoginThrottle::Clock::now();
  const auto wait = throttle_.wait(request.client, now);
  if (wait > LoginThrottle::Clock::duration::zero()) {
    const auto seconds =
        std::chrono::ceil<std::chrono::seconds>(wait).count();
    Reply r = bare_page(429, "Too many tries",
                        "Too many wrong passwords from your address: try again in " +
                            std::to_string(seconds) + " s.");
    r.headers.emplace_back("Retry-After", std::to_string(seconds));
    return r;
  }
  std::string why;
  auto form = parse_form(request.body, why, kAdminForm);
  const std::string expected = cookie_value(request.cookie, kLoginCookie);
  if (!form || expected.empty() || !same_secret(field(*form, "csrf"), expected))
    return login_page(request, 403, "The login form was stale; here is a fresh one.");
  const std::string name = field(*form, "name");
  const std::string password = field(*form, "password");
  std::optional<std::string> hash;
  if (is_valid_admin_name(name)) hash = admins_.password_hash(name);
  const bool matches = verify_password(hash ? *hash : dummy_hash_, password);
  if (!hash || !matches) {
    throttle_.failed(request.client, now);
    log_.error("admin: wrong name or password for \"" + quote(name, 64) + "\" from " +
               request.client);
    return login_page(request, 401, "Wrong name or password.");
  }
  throttle_.succeeded(request.client);
  const std::string token = random_hex(32);
  AdminSession session{name, random_hex(16), unix_now() + config_.session_length.count()};
  admins_.add_session(token_hash(token), session, unix_now());
  audit(name, "logged in from " + request.client);
  Reply r = redirect("/admin/");
  r.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, token, "/admin/",
                                              config_.session_length.count(), request.https));
  return r;
}

Reply AdminPages::overview(const Session& s) {
  const auto stats = gather_stats(storage_);
  const auto apps = storage_.list_apps();
  const auto days = last_days();
  std::string body = "<h1>Overview</h1><p>Per application, the last " + std::to_string(kDays) +
                     " days (UTC, " + days.front() + " to " + days.back() +
                     "): requests it made (ads status and promotion), impressions it got "
                     "(promoted in another application, shown as a house ad), the clicks on "
                     "those and the click-through. The tables are what <code>topbins-publisher "
                     "stats</code> prints.</p>";
  for (const auto& a : apps) {
    body += "<section class=\"app\"><h2><a href=\"/admin/apps/" + html_escape(a.identifier) +
            "\">" + html_escape(a.title) + "</a></h2><div class=\"id\">" +
            html_escape(a.identifier) + " &middot; ads " + yes_no(a.ads) + " &middot; " +
            (a.promote ? "promoted" : "not promoted") + "</div>" + figures(stats, a.identifier) +
            "</section>";
  }
  if (apps.empty()) body += "<section><p>The catalog is empty.</p></section>";
  body += "<section><h2>Changes</h2><div class=\"table\"><table class=\"audit\"><thead><tr>"
          "<th>when (UTC)</th><th class=\"text\">who</th><th class=\"text\">what</th></tr>"
          "</thead><tbody>";
  for (const auto& e : admins_.recent_audit(kAuditShown))
    body += "<tr><td>" + html_escape(e.at) + "</td><td class=\"text\">" + html_escape(e.who) +
            "</td><td class=\"text\">" + html_escape(e.what) + "</td></tr>";
  body += "</tbody></table></div></section>";
  return html(200, html_page("Overview", s.data.name, s.data.csrf, body));
}

Reply AdminPages::app_page(const Session& s, const std::string& id, const std::string& done,
                           int status, const std::string& error, const App* shown) {
  auto found = storage_.find_app(id);
  if (!found) return bare_page(404, "Not found", "No application with that identifier.");
  const App& a = shown ? *shown : *found;
  const std::string csrf = html_escape(s.data.csrf);
  const std::string base = "/admin/apps/" + html_escape(id);
  std::string body = "<h1>" + html_escape(found->title) + "</h1><div class=\"id\">" +
                     html_escape(id) + "</div>";
  const std::string live =
      " The next ads-status and promotion requests get it: this service process has refreshed "
      "its catalog; other processes on the same database within " +
      std::to_string(config_.refresh_ms) + " ms.";
  if (done == "saved") body += "<p class=\"note\">Saved." + live + "</p>";
  if (done == "icon") body += "<p class=\"note\">Icon replaced." + live + "</p>";
  if (done == "banner") body += "<p class=\"note\">Banner replaced." + live + "</p>";
  if (!error.empty()) body += "<p class=\"error\">" + html_escape(error) + "</p>";
  char weight[64];
  std::snprintf(weight, sizeof weight, "%g", a.weight);
  auto check = [](bool on) { return on ? " checked" : ""; };
  body += "<section><h2>Catalog entry</h2><form method=\"post\" action=\"" + base +
          "\" class=\"edit\"><input type=\"hidden\" name=\"csrf\" value=\"" + csrf +
          "\"><label>Title <input type=\"text\" name=\"title\" maxlength=\"100\" required "
          "value=\"" +
          html_escape(a.title) +
          "\"></label><label>Subtitle <input type=\"text\" name=\"subtitle\" maxlength=\"200\" "
          "value=\"" +
          html_escape(a.subtitle) +
          "\"></label><fieldset><legend>Platforms</legend><label><input type=\"checkbox\" "
          "name=\"android\" value=\"1\"" +
          check(a.android) +
          "> Android</label><label><input type=\"checkbox\" name=\"ios\" value=\"1\"" +
          check(a.ios) +
          "> iOS</label></fieldset><label><input type=\"checkbox\" name=\"ads\" value=\"1\"" +
          check(a.ads) +
          "> Ads on (the ads-status answer is \"Yes\")</label><label><input type=\"checkbox\" "
          "name=\"promote\" value=\"1\"" +
          check(a.promote) +
          "> Promoted (cross-promotion and house ads)</label><label>Weight (relative chance) "
          "<input type=\"number\" name=\"weight\" min=\"0\" max=\"1000000\" step=\"any\" "
          "required value=\"" +
          std::string(weight) + "\"></label><button type=\"submit\">Save</button></form></section>";
  body += "<section><h2>Pictures</h2><div class=\"pictures\">";
  for (const auto& [folder, label, part] :
       {std::tuple{"icons", "Icon", "icon"}, std::tuple{"app_banners", "Banner", "banner"}}) {
    body += "<div><h3>" + std::string(label) + "</h3>";
    if (config_.content.has_picture(folder, id))
      body += "<img alt=\"" + std::string(label) + " of " + html_escape(id) + "\" src=\"" + base +
              "/" + part + ".png\">";
    else
      body += "<p>None yet: not promoted until there is one.</p>";
    body += "<form method=\"post\" action=\"" + base + "/" + part +
            "\" enctype=\"multipart/form-data\" class=\"edit\"><input type=\"hidden\" "
            "name=\"csrf\" value=\"" +
            csrf +
            "\"><label>PNG, at most 4096 pixels a side <input type=\"file\" name=\"picture\" "
            "accept=\"image/png\" required></label><button type=\"submit\">Upload</button>"
            "</form></div>";
  }
  body += "</div></section><section><h2>Figures</h2>" + figures(gather_stats(storage_), id) +
          "</section>";
  return html(status, html_page(found->title, s.data.name, s.data.csrf, body));
}

Reply AdminPages::app_change(const Session& s, const AdminRequest& request, const std::string& id) {
  auto found = storage_.find_app(id);
  if (!found) return bare_page(404, "Not found", "No application with that identifier.");
  std::string why;
  auto form = parse_form(request.body, why, kAdminForm);
  if (!form) return bare_page(400, "Bad request", "The form could not be read.");
  App changed = *found;
  changed.title = field(*form, "title");
  changed.subtitle = field(*form, "subtitle");
  changed.android = form->count("android") != 0;
  changed.ios = form->count("ios") != 0;
  changed.ads = form->count("ads") != 0;
  changed.promote = form->count("promote") != 0;
  auto weight = parse_weight(field(*form, "weight"));
  try {
    if (!weight) throw InvalidInput("the weight is not a number");
    changed.weight = *weight;
    if (!changed.android && !changed.ios) throw InvalidInput("choose at least one platform");
    validate(changed);
  } catch (const InvalidInput& e) {
    return app_page(s, id, "", 400, std::string("Not saved: ") + e.what(), &changed);
  }
  const std::string what = changes(*found, changed);
  if (what.empty()) return redirect("/admin/apps/" + id + "?done=saved");
  if (!storage_.update_app(changed))
    return bare_page(404, "Not found", "The application was removed meanwhile.");
  cache_.refresh();
  audit(s.data.name, "application " + id + ": " + what);
  return redirect("/admin/apps/" + id + "?done=saved");
}

Reply AdminPages::app_upload(const Session& s, const AdminRequest& request, const std::string& id,
                             const char* folder) {
  if (!storage_.find_app(id))
    return bare_page(404, "Not found", "No application with that identifier.");
  const std::string& data = request.body;
  const bool icon = std::string(folder) == "icons";
  auto refuse = [&](const std::string& why) {
    return app_page(s, id, "", 400, std::string(icon ? "Icon" : "Banner") + " not replaced: " + why);
  };
  if (data.size() > config_.content.max_file())
    return refuse("the file is larger than " + std::to_string(config_.content.max_file()) +
                  " bytes");
  if (!is_png(data))
    return refuse("not a PNG picture a game can take (at most 4096 pixels a side)");
  const auto dir = config_.content.root() / folder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto target = dir / (id + ".png");
  const auto temp = dir / ("." + id + ".png.upload");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return refuse("the content folder cannot be written");
    }
  }
  // Renamed into place: a request never sees half a picture.
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return refuse("the content folder cannot be written");
  }
  cache_.refresh();
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(data[at + 3]));
  };
  audit(s.data.name, std::string(icon ? "icon" : "banner") + " of " + id + " replaced (" +
                         std::to_string(be32(16)) + "x" + std::to_string(be32(20)) + ", " +
                         std::to_string(data.size()) + " bytes)");
  return redirect("/admin/apps/" + id + (icon ? "?done=icon" : "?done=banner"));
}

Reply AdminPages::app_picture(const std::string& id, const char* folder) const {
  std::uint64_t size = 0;
  auto p = config_.content.picture_file(folder, id, size);
  Reply r;
  if (p.empty() || !read_whole(p, size, r.body) || !is_png(r.body)) return text(404, "Not Found");
  r.content_type = "image/png";
  return r;
}

Reply AdminPages::requests_page(const Session& s) {
  const auto events = storage_.recent_events(kEventPromotion, kRequestsShown);
  std::map<std::string, std::int64_t> by_region;
  for (const auto& e : events) ++by_region[e.region.empty() ? "(none)" : e.region];
  std::vector<std::pair<std::string, std::int64_t>> regions(by_region.begin(), by_region.end());
  std::stable_sort(regions.begin(), regions.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  nlohmann::json labels = nlohmann::json::array(), counts = nlohmann::json::array();
  std::string rows;
  for (const auto& [region, n] : regions) {
    labels.push_back(region);
    counts.push_back(n);
    rows += "<tr><td class=\"text\">" + html_escape(region) + "</td><td>" + std::to_string(n) +
            "</td></tr>";
  }
  std::string body = "<h1>Requests by region</h1><p>The latest " +
                     std::to_string(events.size()) +
                     " promotion requests, by the region (continent) the game sent.</p><section>";
  if (!regions.empty()) {
    nlohmann::json plan = {{"type", "bar"},
                           {"horizontal", true},
                           {"labels", labels},
                           {"series", {{{"label", "Requests"}, {"values", counts}}}}};
    body += canvas(plan, "Promotion requests by region");
  }
  body += "<div class=\"table\"><table class=\"regions\"><thead><tr><th>region</th>"
          "<th>requests</th></tr></thead><tbody>" +
          rows + "</tbody></table></div></section>";
  body += "<section><h2>Latest requests</h2><div class=\"table\"><table class=\"latest\"><thead>"
          "<tr><th>at (UTC)</th><th class=\"name\">from</th><th class=\"name\">promoted</th>"
          "<th>platform</th><th class=\"text\">country</th><th class=\"text\">city</th>"
          "<th class=\"text\">region</th></tr></thead><tbody>";
  for (std::size_t i = 0; i < events.size() && i < 50; ++i) {
    const Event& e = events[i];
    body += "<tr><td>" + html_escape(e.at) + "</td><td class=\"name\">" +
            html_escape(e.identifier) + "</td><td class=\"name\">" +
            html_escape(e.promoted.empty() ? "No" : e.promoted) + "</td><td>" +
            html_escape(e.platform) + "</td><td class=\"text\">" + html_escape(e.country) +
            "</td><td class=\"text\">" + html_escape(e.city) + "</td><td class=\"text\">" +
            html_escape(e.region) + "</td></tr>";
  }
  body += "</tbody></table></div></section>";
  return html(200, html_page("Requests", s.data.name, s.data.csrf, body));
}

Reply AdminPages::boards_page(const Session& s, const AdminRequest& request) {
  if (!daily_)
    return html(200, html_page("Boards", s.data.name, s.data.csrf,
                               "<h1>Boards</h1><section><p>The daily boards are off on this "
                               "service.</p></section>"));
  const std::string today = daily_->today();
  std::string date = query_value(request.query, "date");
  if (date.empty()) date = today;
  std::optional<std::vector<BoardRow>> rows;
  if (date_shaped(date)) rows = daily_->moderated_board(date, kBoardShown);
  const std::string csrf = html_escape(s.data.csrf);
  const std::string day = html_escape(date);
  std::string body = "<h1>Daily board of " + day + (date == today ? " (today)" : "") + "</h1>";
  const std::string done = query_value(request.query, "done");
  const std::string live =
      " The public board has it now: this service process read its boards again; other "
      "processes on the same database within " +
      std::to_string(config_.board_cache_ms) + " ms.";
  if (done == "hidden") body += "<p class=\"note\">Name hidden." + live + "</p>";
  if (done == "shown") body += "<p class=\"note\">Name shown again." + live + "</p>";
  if (done == "gone") body += "<p class=\"error\">No such player or nothing to change.</p>";
  body +=
      "<section><form method=\"get\" action=\"/admin/boards\" class=\"day\"><label>Day "
      "<input type=\"date\" name=\"date\" max=\"" +
      html_escape(today) + "\" value=\"" + (rows ? day : html_escape(today)) +
      "\"></label><button type=\"submit\">Show</button> <a href=\"/admin/boards\">Today</a>"
      "</form><p>Each player's best run of the day, by score (the earlier run first on a "
      "tie). A hidden name shows on the public board as &ldquo;Player&rdquo; and the rank, "
      "on every day, until it is shown again; the hide and the show are in the overview's "
      "changes.</p>";
  if (!rows) {
    body += "<p class=\"error\">Not a day: " + day + " (write YYYY-MM-DD).</p></section>";
    return html(400, html_page("Boards", s.data.name, s.data.csrf, body));
  }
  body +=
      "<div class=\"table\"><table class=\"board\"><thead><tr><th>rank</th>"
      "<th class=\"text\">name</th><th>score</th><th>when (UTC)</th>"
      "<th class=\"text\">public board</th><th class=\"text\">moderation</th></tr></thead>"
      "<tbody>";
  for (const auto& r : *rows) {
    const std::string player = html_escape(r.player);
    body += "<tr" + std::string(r.hidden ? " class=\"hidden\"" : "") + " data-player=\"" + player +
            "\"><td>" + std::to_string(r.rank) + "</td><td class=\"text\">" + html_escape(r.name) +
            "</td><td data-label=\"score\">" + std::to_string(r.score) +
            "</td><td data-label=\"at\">" + html_escape(r.at) +
            "</td><td class=\"text\" data-label=\"public:\">" + html_escape(shown_name(r)) +
            "</td><td class=\"text\">";
    const std::string hidden_fields = "<input type=\"hidden\" name=\"csrf\" value=\"" + csrf +
                                      "\"><input type=\"hidden\" name=\"player\" value=\"" +
                                      player + "\"><input type=\"hidden\" name=\"date\" value=\"" +
                                      day + "\">";
    if (r.hidden)
      body += "<form method=\"post\" action=\"/admin/boards/show\" class=\"row\">" + hidden_fields +
              "<button type=\"submit\">Show the name</button></form>";
    else
      body += "<form method=\"post\" action=\"/admin/boards/hide\" class=\"row\">" + hidden_fields +
              "<input type=\"text\" name=\"reason\" required maxlength=\"200\" "
              "placeholder=\"why (offensive, ...)\" aria-label=\"Why hide " +
              html_escape(r.name) + "\"><button type=\"submit\">Hide</button></form>";
    body += "</td></tr>";
  }
  body += "</tbody></table></div>";
  if (rows->empty()) body += "<p>No run on this day.</p>";
  if (rows->size() == static_cast<std::size_t>(kBoardShown))
    body += "<p>The best " + std::to_string(kBoardShown) + " players.</p>";
  body +=
      "</section><section><h2>Hidden names</h2><div class=\"table\"><table class=\"hidden\">"
      "<thead><tr><th>when (UTC)</th><th class=\"text\">who</th><th class=\"text\">name</th>"
      "<th class=\"name\">player</th><th class=\"text\">why</th><th></th></tr></thead><tbody>";
  const auto hidden = daily_->hidden_players();
  for (const auto& h : hidden)
    body += "<tr><td>" + html_escape(h.at) + "</td><td class=\"text\">" + html_escape(h.by) +
            "</td><td class=\"text\">" + html_escape(h.name) + "</td><td class=\"name\">" +
            html_escape(h.player) + "</td><td class=\"text\">" + html_escape(h.reason) +
            "</td><td><form method=\"post\" action=\"/admin/boards/show\" class=\"row\">"
            "<input type=\"hidden\" name=\"csrf\" value=\"" +
            csrf + "\"><input type=\"hidden\" name=\"player\" value=\"" + html_escape(h.player) +
            "\"><input type=\"hidden\" name=\"date\" value=\"" + day +
            "\"><button type=\"submit\">Show the name</button></form></td></tr>";
  body += "</tbody></table></div>";
  if (hidden.empty()) body += "<p>None.</p>";
  body += "</section>";
  return html(200, html_page("Boards", s.data.name, s.data.csrf, body));
}

Reply AdminPages::board_change(const Session& s, const AdminRequest& request, bool hide) {
  if (!daily_) return bare_page(404, "Not found", "The daily boards are off on this service.");
  std::string why;
  auto form = parse_form(request.body, why, kAdminForm);
  if (!form) return bare_page(400, "Bad request", "The form could not be read.");
  const std::string player = field(*form, "player");
  std::string date = field(*form, "date");
  if (!date_shaped(date)) date = daily_->today();
  auto known = daily_->find_player(player);
  if (!known) return redirect(board_address(date, "gone"));
  if (hide) {
    std::string reason = field(*form, "reason");
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    while (!reason.empty() && reason.front() == ' ') reason.erase(0, 1);
    if (reason.empty() || reason.size() > 200)
      return bare_page(400, "Not hidden", "Say why the name is hidden (at most 200 characters).");
    HiddenPlayer h{player, known->name, reason, s.data.name, format_time(Clock::now())};
    if (!daily_->hide(h)) return redirect(board_address(date, "gone"));
    audit(s.data.name, "board: hid the name \"" + quote(known->name, 60) + "\" of player " +
                           player + ": " + quote(reason, 200));
    return redirect(board_address(date, "hidden"));
  }
  auto was = daily_->unhide(player);
  if (!was) return redirect(board_address(date, "gone"));
  audit(s.data.name, "board: showed again the name \"" + quote(known->name, 60) + "\" of player " +
                         player + " (hidden by " + was->by + ": " + quote(was->reason, 200) + ")");
  return redirect(board_address(date, "shown"));
}

}  // namespace topbins::publisher
