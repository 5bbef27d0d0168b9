// The service over a real socket, on SQLite and on PostgreSQL: every request of the game's and the
// other applications' table, the answers outside it, and the unsafe inputs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <tuple>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "publisher/form.hpp"
#include "publisher/service.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

// Starts a Service on a port the system picks, over an imported catalog and a folder of generated
// pictures, sends it HTTP requests and checks the answers and what reached the storage. The form
// builders make the bodies, the fixture's cp and house post them, and effects are read back
// through the same Storage object the service was given. Answers come from a cached catalog, so a
// test that edits the catalog or a picture calls refresh() or waits for the periodic one, and
// daily counts need flush() before they are read. Requests over the socket share the client
// address 127.0.0.1.
constexpr const char* kCp = "/cp/cp_manager.php";
constexpr const char* kHouse = "/lumo_ads/lumoads.php";

// An empty title or subtitle is replaced by one built from the identifier. The identifier is moved
// into the App first, so the later lines must read a.identifier and not the parameter.
App make_app(std::string id, bool android, bool ios, bool ads, bool promote, double weight,
             std::string title = "", std::string subtitle = "") {
  App a;
  a.identifier = std::move(id);
  a.title = title.empty() ? "Title of " + a.identifier : std::move(title);
  a.subtitle = subtitle.empty() ? "Subtitle of " + a.identifier : std::move(subtitle);
  a.android = android;
  a.ios = ios;
  a.ads = ads;
  a.promote = promote;
  a.weight = weight;
  return a;
}

// The test catalog: the calling game, one application per platform, one with ads off that is
// not promoted, one without pictures and one of weight 0 (neither may ever be chosen).
std::vector<App> test_catalog() {
  // Each application that may not be chosen is ruled out by one thing of its own. app.nopictures
  // has weight 5, so a missing picture check would show quickly, and app.zero has pictures, so
  // only its weight keeps it out. For game.self on Android that leaves app.android alone.
  return {
      make_app("game.self", true, true, true, true, 1),
      make_app("app.android", true, false, true, true, 1),
      make_app("app.ios", false, true, true, true, 1),
      make_app("app.noads", true, true, false, false, 1),
      make_app("app.nopictures", true, true, true, true, 5),
      make_app("app.zero", true, true, true, true, 0),
  };
}

std::string cp_form(const std::string& request, const std::string& identifier) {
  return "request=" + request + "&identifier=" + url_encode(identifier);
}

// Builds the full field list of a promotion request. A key missing from `place` is sent as an
// empty field and not left out, and keys are matched exactly, so "Lon" and "Lat" need their
// capitals.
std::string promotion_form(const std::string& identifier, const std::string& platform,
                           const std::map<std::string, std::string>& place = {}) {
  auto v = [&](const char* k) {
    auto it = place.find(k);
    return url_encode(it == place.end() ? "" : it->second);
  };
  return "request=NewRequest&identifier=" + url_encode(identifier) + "&city=" + v("city") +
         "&country=" + v("country") + "&region=" + v("region") +
         "&platform=" + url_encode(platform) + "&Lon=" + v("Lon") + "&Lat=" + v("Lat");
}

// Starts with one empty part, so n dollar signs give n + 1 parts: "a$b$c" gives three, and "No"
// gives one. Code that takes element [1] therefore needs a body with at least one dollar sign.
std::vector<std::string> split_dollar(const std::string& s) {
  std::vector<std::string> parts{""};
  for (char c : s) {
    if (c == '$') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

// Gives each test its own service, storage and content folder. The service works on storage_ and
// writes to access_log_, both owned here, so they have to outlive it.
class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Catalog and pictures are in place before the service starts, so its first view of them is
  // complete. The skip returns from here at once, with storage_, service_ and access_log_ still
  // null.
  void SetUp() override {
    if (GetParam() == "postgresql" && postgres_address().empty()) GTEST_SKIP() << kNoPostgres;
    db_ = make_db(GetParam());
    storage_ = open_storage(db_.db_value);
    storage_->import_apps(test_catalog());

    content_ = content_dir_.path() / "content";
    fs::create_directories(content_ / "icons");
    fs::create_directories(content_ / "app_banners");
    // app.nopictures is left out of this list, which is what keeps it from being promoted.
    // app.noads and app.zero do get pictures, so only their flags or weight can exclude them.
    for (const char* id : {"game.self", "app.android", "app.ios", "app.noads", "app.zero"}) {
      write(content_ / "icons" / (std::string(id) + ".png"),
            tiny_png("icon of " + std::string(id)));
      write(content_ / "app_banners" / (std::string(id) + ".png"),
            tiny_png("banner of " + std::string(id)));
    }
    // Something outside the content folder that no request may reach.
    write(content_dir_.path() / "secret.png", tiny_png(kSecret));
    write(content_dir_.path() / "secret", kSecret);
    // The link sits among the icons, has a proper .png name and leads to a real PNG, so only
    // noticing where it points can refuse it.
    fs::create_symlink(content_dir_.path() / "secret.png", content_ / "icons" / "escape.png");

    ServiceConfig cfg;
    // Port 0 lets the system choose a free port. The real number is known only after start(), so
    // port_ is read there.
    cfg.port = 0;
    cfg.content = content_;
    cfg.threads = 32;
    // Short enough for a test to wait for a background refresh instead of calling refresh().
    cfg.refresh_ms = 50;
    // The slow-client test's limits of 400 and 4000 ms are set around this value, so change them
    // together.
    cfg.read_timeout_ms = 500;
    cfg.keep_alive_timeout_s = 1;
    cfg.seed = 42;
    access_log_path_ = content_dir_.path() / "access.log";
    access_log_ = std::fopen(access_log_path_.c_str(), "w");
    cfg.access_log = access_log_;
    cfg.error_log = nullptr;
    service_ = std::make_unique<Service>(*storage_, cfg);
    service_->start();
    port_ = service_->port();
  }

  // Takes things down in reverse: the service first, because it uses the storage and the log file,
  // then those two. The null checks serve a skipped test, for which this still runs. After the
  // access-log test, stop() is called here a second time.
  void TearDown() override {
    if (service_) service_->stop();
    service_.reset();
    storage_.reset();
    if (access_log_) std::fclose(access_log_);
  }

  // Opening the stream empties an existing file, so tests use this to replace a picture as well.
  // The stream closes on return, so the new bytes are in the file before a following refresh().
  static void write(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
  }

  Reply cp(const std::string& body) { return post_form(port_, kCp, body); }
  Reply house(const std::string& body) { return post_form(port_, kHouse, body); }

  // Adds up the matching rows and does not count on there being just one. An empty `promoted`
  // matches only events that name no promoted application.
  std::int64_t count_events(const std::string& kind, const std::string& identifier,
                            const std::string& promoted) {
    std::int64_t n = 0;
    for (const auto& e : storage_->event_counts()) {
      if (e.kind == kind && e.identifier == identifier && e.promoted == promoted) n += e.count;
    }
    return n;
  }

  // Edits a copy, stores it, then refreshes, so the very next request sees the change. `edit` is a
  // plain function pointer, so a lambda passed here cannot capture anything. A failed ASSERT
  // leaves only this helper, not the calling test.
  void change(const std::string& id, void (*edit)(App&)) {
    auto a = storage_->find_app(id);
    ASSERT_TRUE(a);
    edit(*a);
    ASSERT_TRUE(storage_->update_app(*a));
    service_->refresh();
  }

  static constexpr const char* kSecret = "TOP SECRET, outside the content folder";
  DbHolder db_;
  std::unique_ptr<Storage> storage_;
  TempDir content_dir_;
  fs::path content_;
  fs::path access_log_path_;
  std::FILE* access_log_ = nullptr;
  std::unique_ptr<Service> service_;
  int port_ = 0;
};

TEST_P(ServiceTest, AdsStatusIsExactlyYesOnlyForAnApplicationWithAdsOn) {
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  const Case cases[] = {
      {cp_form("AdsStatus", "game.self"), 200, "Yes"},
      {cp_form("AdsStatus", "app.noads"), 200, "No"},
      {cp_form("AdsStatus", "not.in.catalog"), 200, "No"},
      {"identifier=game.self&request=AdsStatus", 200, "Yes"},  // field order is not needed
      {"request=AdsStatus", 400, "No"},
      {"request=AdsStatus&identifier=", 400, "No"},
      {cp_form("AdsStatus", "../etc/passwd"), 400, "No"},
  };
  for (const auto& c : cases) {
    auto r = cp(c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  // Ads-status counts are held in memory until flushed, so reading the storage without this could
  // miss them.
  service_->flush();
  std::map<std::string, std::int64_t> counted;
  for (const auto& d : storage_->daily_counts()) {
    if (d.counter == kCounterAdsStatus) counted[d.identifier] += d.count;
  }
  // game.self is asked for twice, once with its fields in the other order. An identifier outside
  // the catalog is counted as "(unknown)", and the three requests refused with 400 must not be
  // added there, or that count would exceed 1.
  EXPECT_EQ(counted["game.self"], 2);
  EXPECT_EQ(counted["app.noads"], 1);
  EXPECT_EQ(counted["(unknown)"], 1);
}

TEST_P(ServiceTest, PromotionIsNeverTheCallerAndOnlyAPromotableApplicationOfThePlatform) {
  struct Case {
    std::string caller, platform;
    std::set<std::string> allowed;
  };
  // app.noads shows that a caller with its own ads off is still given a promotion. It is also the
  // only caller here with two candidates.
  const Case cases[] = {
      {"game.self", "Android", {"app.android"}},
      {"game.self", "iOS", {"app.ios"}},
      {"app.android", "Android", {"game.self"}},
      {"app.noads", "iOS", {"game.self", "app.ios"}},
  };
  for (const auto& c : cases) {
    std::set<std::string> seen;
    // The set seen must equal the allowed one, so each candidate has to turn up. With two of equal
    // weight, 40 draws miss one of them with a chance of about 2 in 2^40.
    for (int i = 0; i < 40; ++i) {
      auto r = cp(promotion_form(c.caller, c.platform));
      ASSERT_EQ(r.status, 200);
      seen.insert(r.body);
    }
    EXPECT_EQ(seen, c.allowed) << c.caller << " on " << c.platform;
  }
}

TEST_P(ServiceTest, PromotionFollowsTheWeightsAndSaysNoWhenNothingFits) {
  change("game.self", [](App& a) { a.weight = 9; });
  int heavy = 0;
  const int n = 300;
  for (int i = 0; i < n; ++i) heavy += cp(promotion_form("app.noads", "iOS")).body == "game.self";
  // 9 to 1: about 270 of 300; far outside chance below 240.
  EXPECT_GT(heavy, 240);
  // The light application must still be chosen sometimes. With a 9 in 10 share for game.self, 300
  // draws in a row would all go to it about twice in 10^14 runs.
  EXPECT_LT(heavy, n);

  change("game.self", [](App& a) { a.promote = false; });
  change("app.android", [](App& a) { a.promote = false; });
  // With these two switched off, nothing on Android is left: app.noads is not promoted,
  // app.nopictures has no picture and app.zero has no weight. Having nothing to offer is a normal
  // answer, so the status stays 200.
  auto r = cp(promotion_form("app.ios", "Android"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "No");

  struct Case {
    std::string body;
    int status;
  };
  // A well-formed request from an unknown application gets 200, while a wrong, empty or missing
  // platform gets 400. The body is "No" in each case.
  const Case refused[] = {
      {promotion_form("not.in.catalog", "Android"), 200},  // only the publisher's own apps
      {promotion_form("game.self", "android"), 400},       // platform names are exact
      {promotion_form("game.self", ""), 400},
      {"request=NewRequest&identifier=game.self", 400},
  };
  for (const auto& c : refused) {
    auto reply = cp(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, "No") << c.body;
  }
}

TEST_P(ServiceTest, PromotionRequestIsStoredWithTheCallersLocation) {
  // The coordinates travel and are stored as text, so they come back exactly as sent with no
  // rounding. The city has a letter outside ASCII, which checks the encoding all the way to the
  // database.
  auto r = cp(promotion_form("game.self", "Android",
                             {{"city", "São Paulo"},
                              {"country", "Brazil"},
                              {"region", "South America"},
                              {"Lon", "-46.63"},
                              {"Lat", "-23.55"}}));
  ASSERT_EQ(r.body, "app.android");
  auto events = storage_->recent_events(kEventPromotion, 10);
  ASSERT_EQ(events.size(), 1u);
  const Event& e = events[0];
  EXPECT_EQ(e.identifier, "game.self");
  EXPECT_EQ(e.promoted, "app.android");
  EXPECT_EQ(e.city, "São Paulo");
  EXPECT_EQ(e.country, "Brazil");
  EXPECT_EQ(e.region, "South America");
  EXPECT_EQ(e.platform, "Android");
  EXPECT_EQ(e.lon, "-46.63");
  EXPECT_EQ(e.lat, "-23.55");
  EXPECT_EQ(e.client, "127.0.0.1");
}

TEST_P(ServiceTest, ClickIsCountedAgainstTheApplicationLastPromotedToTheCaller) {
  // app.ios is the only iOS candidate for game.self, so the click's target is known beforehand.
  ASSERT_EQ(cp(promotion_form("game.self", "iOS")).body, "app.ios");
  auto r = cp(cp_form("ClickUpdate", "game.self"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(count_events(kEventPromotionClick, "game.self", "app.ios"), 1);
  // A click with no promotion before it is still counted for the application it came from.
  cp(cp_form("ClickUpdate", "app.android"));
  EXPECT_EQ(count_events(kEventPromotionClick, "app.android", ""), 1);
  // A click from outside the catalog is answered 200 like any other, and the next line checks that
  // nothing was stored for it.
  EXPECT_EQ(cp(cp_form("ClickUpdate", "not.in.catalog")).status, 200);
  EXPECT_EQ(count_events(kEventPromotionClick, "not.in.catalog", ""), 0);
}

TEST_P(ServiceTest, IconsAndBannersAreServedByteForByte) {
  auto icon = get(port_, "/cp/icons/app.ios.png");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.body, tiny_png("icon of app.ios"));
  EXPECT_EQ(icon.content_type, "image/png");
  auto banner = get(port_, "/lumo_ads/app_banners/app.android.png");
  EXPECT_EQ(banner.status, 200);
  EXPECT_EQ(banner.body, tiny_png("banner of app.android"));
  // This application is in the catalog but has no file; the next name is in neither.
  EXPECT_EQ(get(port_, "/cp/icons/app.nopictures.png").status, 404);
  EXPECT_EQ(get(port_, "/lumo_ads/app_banners/unknown.png").status, 404);
}

TEST_P(ServiceTest, HouseAdHasThreePiecesAndIsNeverTheCallersOwn) {
  // The house-ad requests below carry no identifier, so the service goes by the last ads-status
  // request from the same address. Without this line game.self, which is promotable and has
  // pictures, could be shown.
  ASSERT_EQ(cp(cp_form("AdsStatus", "game.self")).body, "Yes");  // the caller makes itself known
  std::set<std::string> shown;
  for (int i = 0; i < 40; ++i) {
    auto r = house("request=NewRequest");
    ASSERT_EQ(r.status, 200);
    auto parts = split_dollar(r.body);
    ASSERT_EQ(parts.size(), 3u) << r.body;
    auto app = storage_->find_app(parts[1]);
    ASSERT_TRUE(app) << r.body;
    EXPECT_EQ(parts[0], app->title);
    EXPECT_EQ(parts[2], app->subtitle);
    shown.insert(parts[1]);
  }
  // Both must appear in the 40 answers, and game.self must not.
  EXPECT_EQ(shown, (std::set<std::string>{"app.android", "app.ios"}));

  // The click carries nothing: it belongs to the house ad last served to this caller.
  auto last = split_dollar(house("request=NewRequest").body)[1];
  EXPECT_EQ(house("request=OnClick").status, 200);
  // The click is stored with an empty identifier, although the service remembers this caller as
  // game.self. Its target is the latest of the ads served, not one of the 40 before it.
  EXPECT_EQ(count_events(kEventHouseAdClick, "", last), 1);

  // A caller that names itself is not shown its own ad either.
  for (int i = 0; i < 20; ++i)
    EXPECT_NE(split_dollar(house("request=NewRequest&identifier=app.ios").body)[1], "app.ios");

  // Nothing to show: an error status, never a body without its three pieces.
  for (const char* id : {"app.android", "app.ios"}) change(id, [](App& a) { a.promote = false; });
  // game.self is still promotable, but it is the remembered caller, so no candidate remains.
  auto none = house("request=NewRequest");
  EXPECT_EQ(none.status, 404);
}

TEST_P(ServiceTest, HouseAdFollowsTheCallersPlatformWhenItNamesOne) {
  // Makes game.self the remembered caller, which keeps it out of the sets below; it runs on both
  // platforms.
  ASSERT_EQ(cp(cp_form("AdsStatus", "game.self")).body, "Yes");
  struct Case {
    std::string body;
    std::set<std::string> allowed;
  };
  const Case cases[] = {
      {"request=NewRequest&platform=Android", {"app.android"}},
      {"request=NewRequest&platform=iOS", {"app.ios"}},
      {"request=NewRequest", {"app.android", "app.ios"}},  // an older caller: today's answer
  };
  for (const auto& c : cases) {
    std::set<std::string> shown;
    for (int i = 0; i < 30; ++i) {
      auto r = house(c.body);
      ASSERT_EQ(r.status, 200) << c.body;
      shown.insert(split_dollar(r.body)[1]);
    }
    EXPECT_EQ(shown, c.allowed) << c.body;
  }
  // A platform field that is present but empty is refused, unlike one that is left out. Names are
  // compared exactly, so lower case is refused as well.
  for (const char* bad : {"request=NewRequest&platform=android", "request=NewRequest&platform="}) {
    auto r = house(bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.body, "No") << bad;
  }
  // Nothing of the platform: no house ad rather than one that does not run there.
  change("app.ios", [](App& a) { a.promote = false; });
  EXPECT_EQ(house("request=NewRequest&platform=iOS").status, 404);
}

TEST_P(ServiceTest, OnlyRealPngPicturesAreServedAndPromoted) {
  std::string good = tiny_png("icon of app.android");
  std::string bad_crc = good;
  // Byte 29 is the first of the header's four checksum bytes. Flipping one bit leaves the picture
  // otherwise intact.
  bad_crc[29] = static_cast<char>(bad_crc[29] ^ 1);
  std::string zero_width = good;
  // Bytes 16 to 19 hold the width.
  zero_width[16] = zero_width[17] = zero_width[18] = zero_width[19] = 0;
  const std::string not_pictures[] = {
      "",  // empty
      "just some text, named like a picture",
      good.substr(0, 20),  // cut inside the header
      bad_crc,             // header's checksum wrong
      zero_width,
      "GIF89a" + std::string(40, '\0'),
  };
  // Each round overwrites the same icon and refreshes, then checks that serving, promotion and
  // house ads agree on refusing it.
  for (const auto& data : not_pictures) {
    write(content_ / "icons" / "app.android.png", data);
    service_->refresh();
    EXPECT_EQ(get(port_, "/cp/icons/app.android.png").status, 404) << data.size();
    // The only Android candidate has no picture: nothing is promoted, no house ad shown.
    EXPECT_EQ(cp(promotion_form("game.self", "Android")).body, "No") << data.size();
    // No ads-status request was sent in this test, so the caller names itself here. Otherwise
    // game.self could be shown and the answer would be 200.
    EXPECT_EQ(house("request=NewRequest&platform=Android&identifier=game.self").status, 404);
  }
  // With the good file back the application returns, so a refusal lasts only as long as the bad
  // file does.
  write(content_ / "icons" / "app.android.png", good);
  service_->refresh();
  EXPECT_EQ(get(port_, "/cp/icons/app.android.png").body, good);
  EXPECT_EQ(cp(promotion_form("game.self", "Android")).body, "app.android");
}

TEST_P(ServiceTest, PicturesTooLargeForAGameAreNeitherServedNorPromoted) {
  // One colour over 16000 x 16000 pixels fits well within the file size limit: only its header
  // says.
  const std::string huge = one_colour_png(16000, 16000);
  // 4096 is the largest side accepted, so this picture tests the limit from the allowed side.
  const std::string largest = one_colour_png(4096, 4096);
  // Keeps the test honest: were the file itself over 4 MiB, it could be refused for its length and
  // the pixel check would go untested.
  ASSERT_LT(huge.size(), std::size_t{4} << 20);
  // The promotion needs the icon, the house ad both pictures.
  for (const char* folder : {"icons", "app_banners"}) {
    write(content_ / folder / "app.android.png", huge);
    service_->refresh();
    // In the first round the icon is too large, so the promotion fails too. In the second the icon
    // is good again and only the banner is bad, so the promotion works while the house ad still
    // fails.
    EXPECT_EQ(cp(promotion_form("game.self", "Android")).body,
              folder == std::string("icons") ? "No" : "app.android");
    EXPECT_EQ(house("request=NewRequest&platform=Android&identifier=game.self").status, 404)
        << folder;
    // Puts a good picture back before the next folder's turn, so that each round has just one bad
    // picture.
    write(content_ / folder / "app.android.png", largest);
    service_->refresh();
    EXPECT_EQ(cp(promotion_form("game.self", "Android")).body, "app.android") << folder;
  }
  EXPECT_EQ(get(port_, "/cp/icons/app.android.png").body, largest);
  EXPECT_EQ(get(port_, "/lumo_ads/app_banners/app.android.png").body, largest);
  EXPECT_EQ(house("request=NewRequest&platform=Android&identifier=game.self").status, 200);
  // Served from a file that changed since the last refresh, the picture is checked again.
  write(content_ / "icons" / "app.android.png", huge);
  EXPECT_EQ(get(port_, "/cp/icons/app.android.png").status, 404);
}

TEST_P(ServiceTest, AnswersOutsideTheTableAreSafeForTheCallers) {
  struct Case {
    std::string method, path, body;
    int status;
    std::string answer;
  };
  // Under the two form addresses a refusal has the body "No" whatever its status, so a caller that
  // looks only for "Yes" reads it as a no. Elsewhere the body is plain text such as "Not Found".
  const Case cases[] = {
      {"POST", kCp, "request=Unknown&identifier=game.self", 400, "No"},
      {"POST", kCp, "identifier=game.self", 400, "No"},
      {"POST", kCp, "", 400, "No"},
      {"GET", kCp, "", 405, "No"},
      {"POST", kHouse, "request=Unknown", 400, "No"},
      {"POST", kHouse, "request=NewRequest&identifier=..", 400, "No"},
      {"GET", kHouse, "", 405, "No"},
      {"GET", "/cp/other.php", "", 404, "Not Found"},
      {"GET", "/healthz", "", 200, "ok"},
  };
  for (const auto& c : cases) {
    auto r = c.method == "GET" ? get(port_, c.path) : post_form(port_, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(r.body, c.answer) << c.method << " " << c.path << " " << c.body;
  }
}

TEST_P(ServiceTest, PathTraversalNeverLeavesTheContentFolder) {
  // The paths try plain dot segments, escaped dots and slashes, backslashes, a link, empty or odd
  // names, an absolute path, a zero byte and a picture name used as a folder.
  const char* paths[] = {
      "/cp/icons/../../secret.png",
      "/cp/icons/..%2F..%2Fsecret.png",
      "/cp/icons/%2e%2e%2f%2e%2e%2fsecret.png",
      "/cp/icons/..%5C..%5Csecret.png",
      "/cp/icons/escape.png",  // a symbolic link that leads out
      "/cp/icons/.png",
      "/cp/icons/..png",
      "/cp/icons/%2Fetc%2Fpasswd.png",
      "/cp/icons/game.self%00.png",
      "/cp/icons/game.self.png/../../../secret",
      "/lumo_ads/app_banners/..%2F..%2Fsecret.png",
      "/lumo_ads/app_banners/....%2F%2F....%2F%2Fsecret.png",
      "/cp/../secret.png",
  };
  for (const char* p : paths) {
    // The request is written by hand, so that no client library can tidy the dot segments or
    // escapes before they reach the service.
    auto reply = raw_exchange(
        port_, std::string("GET ") + p + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
        std::chrono::milliseconds(3000));
    EXPECT_EQ(reply.find(kSecret), std::string::npos) << p;
    // rfind with position 0 matches only at the start of the reply, so this checks the status
    // line. Either 400 or 404 will do, since a path may be refused while it is decoded or when it
    // is routed.
    EXPECT_TRUE(reply.rfind("HTTP/1.1 404", 0) == 0 || reply.rfind("HTTP/1.1 400", 0) == 0)
        << p << " answered " << reply.substr(0, 40);
  }
}

TEST_P(ServiceTest, OversizeBodyIsRefused) {
  // The form is well formed apart from its length, and the padding comes last, after a request
  // that would otherwise be answered "Yes".
  std::string big = cp_form("AdsStatus", "game.self") + "&pad=" + std::string(5000, 'x');
  auto r = cp(big);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "No");
  // A huge announced length is refused at once, before any of it is read.
  auto raw =
      raw_exchange(port_,
                   std::string("POST ") + kCp +
                       " HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: 1000000000\r\n\r\nrequest=",
                   std::chrono::milliseconds(1000));
  EXPECT_EQ(raw.rfind("HTTP/1.1 413", 0), 0u) << raw.substr(0, 40);
}

TEST_P(ServiceTest, MalformedFormsAreRefused) {
  // Apart from the fault it is listed for, a body looks like a normal request. The last one has 17
  // fields, request and identifier plus a to o, and is refused for their number.
  const std::string bodies[] = {
      "request=AdsStatus&identifier=game.self&identifier=app.ios",  // repeated field
      "request=AdsStatus&&identifier=game.self",                    // empty field
      "request=AdsStatus&identifier=game.self&",
      "request=%ZZ&identifier=game.self",  // bad escape
      "request=AdsStatus&identifier=game.self%",
      "request",  // no '='
      "=AdsStatus",
      "request=AdsStatus&identifier=game%00.self",  // control character
      "request=AdsStatus&identifier=%FF%FE",        // not UTF-8
      "request=NewRequest&identifier=game.self&platform=iOS&city=" +
          std::string(300, 'c'),  // field too long
      "request=AdsStatus&identifier=game.self&a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8&i=9&j=10&k=11&l=12&m="
      "13&n=14&o=15",
  };
  for (const auto& b : bodies) {
    auto r = cp(b);
    EXPECT_EQ(r.status, 400) << b;
    EXPECT_EQ(r.body, "No") << b;
  }
  auto garbage = raw_exchange(port_, "GARBAGE\r\n\r\n", std::chrono::milliseconds(3000));
  EXPECT_EQ(garbage.rfind("HTTP/1.1 400", 0), 0u) << garbage.substr(0, 40);
  // One of the refused bodies was a promotion request with a long city. It must leave no event, so
  // the form is checked before anything is stored.
  EXPECT_TRUE(storage_->recent_events(kEventPromotion, 10).empty());
}

TEST_P(ServiceTest, SqlTextInEveryFieldIsStoredLiterally) {
  const std::string sql[] = {
      "'); DROP TABLE apps; --",
      "\" OR 1=1 --",
      "x'; DELETE FROM events WHERE ''='",
      "Robert'); DROP TABLE daily_counts;--",
      "1; SELECT pg_sleep(10)",
      "%' OR '%'='",
  };
  // Five of the texts go into the event's place fields; the sixth is used in the catalog title
  // further down.
  std::map<std::string, std::string> place{
      {"city", sql[0]}, {"country", sql[1]}, {"region", sql[2]}, {"Lon", sql[3]}, {"Lat", sql[4]}};
  ASSERT_EQ(cp(promotion_form("game.self", "Android", place)).status, 200);
  auto events = storage_->recent_events(kEventPromotion, 10);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].city, sql[0]);
  EXPECT_EQ(events[0].country, sql[1]);
  EXPECT_EQ(events[0].region, sql[2]);
  EXPECT_EQ(events[0].lon, sql[3]);
  EXPECT_EQ(events[0].lat, sql[4]);

  // The catalog's texts too, all the way to the house-ad answer.
  App a = make_app("app.sql", true, true, true, true, 1000, sql[5] + " " + sql[0], sql[1] + sql[3]);
  storage_->add_app(a);
  // The pictures must exist before the refresh, or the new application would not count as
  // promotable.
  write(content_ / "icons" / "app.sql.png", tiny_png("i"));
  write(content_ / "app_banners" / "app.sql.png", tiny_png("b"));
  service_->refresh();
  bool seen = false;
  // Weight 1000 stands against three candidates of weight 1, so a draw gives app.sql 1000 times in
  // 1003. Twenty tries are ample, and the loop ends at the first hit.
  for (int i = 0; i < 20 && !seen; ++i)
    seen = house("request=NewRequest").body == a.title + "$app.sql$" + a.subtitle;
  EXPECT_TRUE(seen);
  EXPECT_EQ(storage_->find_app("app.sql"), a);
  // The six imported applications and the new one are still there, so none of the texts ran as a
  // statement against the table.
  EXPECT_EQ(storage_->list_apps().size(), test_catalog().size() + 1);
  ASSERT_EQ(cp(cp_form("AdsStatus", "game.self")).body, "Yes");
  service_->flush();
  // One of the texts names this table; a count written after it was stored must still arrive.
  EXPECT_FALSE(storage_->daily_counts().empty());
}

TEST_P(ServiceTest, ConcurrentClicksAreCountedExactly) {
  constexpr int kClients = 24, kClicks = 20;  // more clients than pooled database connections
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      // Each thread keeps one connection open for its 20 clicks, so up to 24 are in use at the
      // same time. Switching off the send delay keeps these small requests from waiting on
      // acknowledgements.
      httplib::Client cli("127.0.0.1", port_);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      for (int i = 0; i < kClicks; ++i) {
        auto r =
            cli.Post(kCp, cp_form("ClickUpdate", "game.self"), "application/x-www-form-urlencoded");
        // The result is empty when the exchange itself failed, so it is tested before the status
        // is read.
        if (r && r->status == 200) ++ok;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), kClients * kClicks);
  // 24 clients with 20 clicks each make 480. Nothing was promoted to game.self before, so the
  // clicks are stored with an empty target.
  EXPECT_EQ(count_events(kEventPromotionClick, "game.self", ""), kClients * kClicks);
}

// Clicks sent at once share commits: each is still counted against what was last shown to its
// own caller (by its identifier, or by anyone for a house-ad click without one), every one is
// told only after its commit, and texts an array or a statement would trip on arrive as sent.
TEST_P(ServiceTest, ClicksThatShareACommitEachCountAgainstTheirOwnCallersLastAd) {
  // Writes the event straight into the storage, which lets the test choose client addresses that a
  // loopback connection could not have.
  auto shown = [&](const char* kind, const std::string& client, const std::string& identifier,
                   const std::string& promoted) {
    Event e;
    // All the ads shown carry the same time, so which one is the last can only follow from the
    // order in which they were recorded. The order of the calls to `shown` below therefore
    // matters.
    e.at = "2027-01-01T00:00:00.000Z";
    e.day = "2027-01-01";
    e.kind = kind;
    e.client = client;
    e.identifier = identifier;
    e.promoted = promoted;
    storage_->record_event(e);
  };
  // Quotes, a backslash, a comma, braces and the word NULL all have a meaning in a database array
  // literal. The text is used as client, promoted name and city.
  const std::string odd = "a\"b\\c,{d} 'e' NULL";
  struct Case {
    const char* kind;  // of the click
    std::string client, identifier;
    std::string want;  // promoted
  };
  const Case cases[] = {
      {kEventPromotionClick, "10.0.0.1", "game.self", "app.ios"},      // the newer of two
      {kEventPromotionClick, "10.0.0.1", "app.android", "app.noads"},  // same caller, other app
      {kEventPromotionClick, "10.0.0.2", "game.self", "app.android"},  // another caller
      {kEventPromotionClick, "10.0.0.3", "game.self", ""},             // nothing shown to it
      {kEventHouseAdClick, "10.0.0.1", "", "app.zero"},                // the last by anyone
      {kEventHouseAdClick, "10.0.0.1", "game.self", "app.android"},    // the last by game.self
      {kEventPromotionClick, odd, "game.self", odd},                   // texts as they are
  };
  shown(kEventPromotion, "10.0.0.1", "game.self", "app.android");
  shown(kEventPromotion, "10.0.0.1", "game.self", "app.ios");
  shown(kEventPromotion, "10.0.0.1", "app.android", "app.noads");
  shown(kEventPromotion, "10.0.0.2", "game.self", "app.android");
  shown(kEventHouseAd, "10.0.0.3", "game.self", "app.ios");  // another caller's, never counted
  shown(kEventHouseAd, "10.0.0.1", "game.self", "app.android");
  shown(kEventHouseAd, "10.0.0.1", "app.ios", "app.zero");
  shown(kEventPromotion, odd, "game.self", odd);

  constexpr int kRounds = 40;  // each case this many times, all submitted at once
  std::mutex m;
  std::condition_variable cv;
  int told = 0, failed = 0;
  std::vector<std::thread> senders;
  for (const Case& c : cases) {
    // One thread for each case, so clicks of different callers are submitted side by side and can
    // land in the same commit.
    senders.emplace_back([&, c] {
      for (int i = 0; i < kRounds; ++i) {
        Event e;
        e.at = "2027-01-01T00:00:01.000Z";
        e.day = "2027-01-01";
        e.kind = c.kind;
        e.client = c.client;
        e.identifier = c.identifier;
        e.city = odd;  // every column through the same group
        // The second argument is the kind of showing that the click is matched with: house-ad
        // clicks look only at house ads, promotion clicks only at promotions.
        storage_->record_click(e, c.kind == kEventHouseAdClick ? kEventHouseAd : kEventPromotion,
                               [&](std::exception_ptr error) {
                                 // Callbacks for clicks from several threads change the same two
                                 // counters, hence the lock. A null error means that the click was
                                 // stored.
                                 std::lock_guard lock(m);
                                 ++told;
                                 failed += error != nullptr;
                                 cv.notify_all();
                               });
      }
    });
  }
  // Joining only means that the clicks were submitted. Their callbacks may still be on the way,
  // which is why the test then waits for the count.
  for (auto& t : senders) t.join();
  // 40 rounds of 7 cases, so 280 clicks.
  const int all = kRounds * static_cast<int>(std::size(cases));
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return told == all; }));
  }
  EXPECT_EQ(failed, 0);
  std::map<std::tuple<std::string, std::string, std::string, std::string>, int> got;
  for (const char* kind : {kEventPromotionClick, kEventHouseAdClick}) {
    // The limit is ten times the expected number, so surplus rows would be seen and not cut off.
    for (const auto& e : storage_->recent_events(kind, 10 * all)) {
      EXPECT_EQ(e.city, odd);
      ++got[{e.kind, e.client, e.identifier, e.promoted}];
    }
  }
  for (const Case& c : cases) {
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((got[{c.kind, c.client, c.identifier, c.want}]), kRounds)
        << c.kind << " " << c.client << " " << c.identifier << " -> " << c.want;
  }
  // A click matched with the wrong ad would add a key of its own, so there must be exactly seven.
  EXPECT_EQ(got.size(), std::size(cases));
}

TEST_P(ServiceTest, SlowClientIsDroppedAfterTheReadTimeout) {
  auto start = std::chrono::steady_clock::now();
  // Headers promise 40 bytes of body; only a few come.
  raw_exchange(
      port_,
      std::string("POST ") + kCp + " HTTP/1.1\r\nHost: t\r\nContent-Length: 40\r\n\r\nrequest=",
      std::chrono::milliseconds(10000), true);
  auto took = std::chrono::steady_clock::now() - start;
  // The lower limit shows that the service did wait for the body, with some slack below its 500 ms
  // timeout. The upper one lies well under the 10 seconds this client would wait, so it was the
  // service that ended the exchange.
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_LT(took, std::chrono::milliseconds(4000));
  // And one that never finishes its headers.
  start = std::chrono::steady_clock::now();
  raw_exchange(port_, "POST /cp/cp_manager.php HTTP/1.1\r\nHost:", std::chrono::milliseconds(10000),
               true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  // The dropped connections must not keep others from being answered.
  EXPECT_EQ(cp(cp_form("AdsStatus", "game.self")).body, "Yes");
}

TEST_P(ServiceTest, CatalogChangesReachTheAnswersWithoutRestart) {
  ASSERT_EQ(cp(cp_form("AdsStatus", "game.self")).body, "Yes");
  auto a = storage_->find_app("game.self");
  a->ads = false;
  // Stored directly and not through change(), which would call refresh(). Only the service's own
  // periodic refresh can make the answer turn to "No".
  ASSERT_TRUE(storage_->update_app(*a));
  EXPECT_TRUE(eventually([&] { return cp(cp_form("AdsStatus", "game.self")).body == "No"; }));
  // A picture taken away stops its application being promoted.
  fs::remove(content_ / "icons" / "app.android.png");
  EXPECT_TRUE(eventually([&] { return cp(promotion_form("game.self", "Android")).body == "No"; }));
}

TEST_P(ServiceTest, EveryRequestHasAnAccessLogLine) {
  cp(cp_form("AdsStatus", "game.self"));
  get(port_, "/cp/icons/missing.png");
  get(port_, "/healthz");
  // Stopping comes before reading, so that the lines of the finished requests are in the file.
  service_->stop();
  auto log = read_file(access_log_path_);
  // The number after the status is the body's length: 3 for "Yes" here, and 2 for "ok" below. The
  // space after it means that more fields follow.
  EXPECT_NE(log.find("127.0.0.1 \"POST /cp/cp_manager.php\" 200 3 "), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /cp/icons/missing.png\" 404 "), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /healthz\" 200 2 "), std::string::npos) << log;
}

// Runs the whole suite once for each storage. The parameter also becomes the end of the test's
// name, so a new value may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Storage, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace topbins::publisher::test
