// The service's answers called directly, with no socket: a real SQLite storage in a temporary
// folder, the catalog cache over it and a content folder of real pictures. What the event loop
// answers itself and what goes to the workers, the answers and what they store, and the callers
// the house-ad requests remember.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "publisher/catalog_cache.hpp"
#include "publisher/handlers.hpp"
#include "publisher/service_log.hpp"
#include "publisher/storage_health.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

namespace http = boost::beast::http;

// `on`: ads on and promoted; else neither.
App make_app(const std::string& id, bool on = true) {
  App a;
  a.identifier = id;
  a.title = "Title of " + id;
  a.subtitle = "Subtitle of " + id;
  a.ads = a.promote = on;
  return a;
}

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = make_db("sqlite");
    storage_ = open_storage(db_.db_value);
    storage_->import_apps({make_app("game.self"), make_app("app.one"), make_app("app.two"),
                           make_app("app.three"), make_app("app.off", false)});
    content_ = dir_ / "content";
    for (const char* folder : {"icons", "app_banners"}) {
      fs::create_directories(content_ / folder);
      for (const char* id : {"game.self", "app.one", "app.two", "app.three", "app.off"})
        std::ofstream(content_ / folder / (std::string(id) + ".png"), std::ios::binary)
            << tiny_png(id);
    }
    make_handlers(100000);
  }

  void make_handlers(std::size_t clients_remembered) {
    handlers_.reset();
    cache_ = std::make_unique<CatalogCache>(*storage_, log_, health_);
    const auto root = fs::canonical(content_);
    cache_->set_content(ContentFolder(root, 4 << 20));
    cache_->refresh();
    HandlersConfig config;
    config.content = ContentFolder(root, 4 << 20);
    config.seed = 7;
    config.max_clients_remembered = clients_remembered;
    handlers_ = std::make_unique<Handlers>(*storage_, *cache_, health_, log_, config);
  }

  publisher::Reply post(const std::string& path, const std::string& body,
                        const std::string& client = "192.0.2.1") {
    return handlers_->answer(handlers_->read(http::verb::post, path, body, client));
  }

  // The applications house ads show `client` when it does not name itself.
  std::set<std::string> house_ads_for(const std::string& client) {
    std::set<std::string> shown;
    for (int i = 0; i < 60; ++i) {
      auto r = post("/lumo_ads/lumoads.php", "request=NewRequest", client);
      EXPECT_EQ(r.status, 200) << r.body;
      shown.insert(r.body.substr(r.body.find('$') + 1, r.body.rfind('$') - r.body.find('$') - 1));
    }
    return shown;
  }

  DbHolder db_;
  std::unique_ptr<Storage> storage_;
  TempDir dir_;
  fs::path content_;
  ServiceLog log_{nullptr, nullptr};
  StorageHealth health_{log_};
  std::unique_ptr<CatalogCache> cache_;
  std::unique_ptr<Handlers> handlers_;
};

// The times the events and the access log carry, UTC, for instants on both sides of a leap day,
// a year's end, 2^31 seconds and the end of the system clock's range.
TEST(LogTimes, EventTimesAndDaysAreUtcToTheMillisecond) {
  struct Case {
    long long ms;  // since the epoch
    const char* time;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {999, "1970-01-01T00:00:00.999Z"},
      {951782399999, "2000-02-28T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1735689599999, "2024-12-31T23:59:59.999Z"},
      {1798761600123, "2027-01-01T00:00:00.123Z"},
      {2147483648000, "2038-01-19T03:14:08.000Z"},
      {4102444800000, "2100-01-01T00:00:00.000Z"},
      {9214646399999, "2261-12-31T23:59:59.999Z"},  // near the clock's own end (2262)
  };
  for (const auto& c : cases) {
    const std::chrono::system_clock::time_point t{std::chrono::milliseconds(c.ms)};
    EXPECT_EQ(format_time(t), c.time) << c.ms;
    EXPECT_EQ(format_day(std::chrono::floor<std::chrono::days>(t)), std::string(c.time, 10)) << c.ms;
  }
}

TEST_F(HandlersTest, TheLoopAnswersWhatNeedsNoStorageAndTheWorkersTheRest) {
  struct Case {
    http::verb method;
    std::string path, body;
    bool on_worker;
    int status;
    std::string answer;
  };
  const Case cases[] = {
      {http::verb::post, "/cp/cp_manager.php", "request=AdsStatus&identifier=game.self", false, 200,
       "Yes"},
      {http::verb::post, "/cp/cp_manager.php", "request=AdsStatus&identifier=app.off", false, 200,
       "No"},
      {http::verb::post, "/cp/cp_manager.php", "request=AdsStatus&identifier=a&identifier=b", false,
       400, "No"},
      {http::verb::post, "/cp/cp_manager.php", "request=%ZZ", false, 400, "No"},
      {http::verb::post, "/cp/cp_manager.php", "request=ClickUpdate&identifier=game.self", true,
       200, "OK"},
      {http::verb::post, "/cp/cp_manager.php", "request=NewRequest&identifier=x.y&platform=iOS",
       true, 200, "No"},
      {http::verb::get, "/cp/cp_manager.php", "", false, 405, "No"},
      {http::verb::post, "/lumo_ads/lumoads.php", "request=Unknown", true, 400, "No"},
      {http::verb::get, "/healthz", "", false, 200, "ok"},
      {http::verb::get, "/cp/icons/app.one.png", "", true, 200, tiny_png("app.one")},
      {http::verb::head, "/lumo_ads/app_banners/app.two.png", "", true, 200, tiny_png("app.two")},
      {http::verb::post, "/cp/icons/app.one.png", "", false, 404, "Not Found"},
      {http::verb::get, "/privacy_policy.html", "", true, 404, "Not Found"},
      {http::verb::get, "/play/", "", false, 404, "Not Found"},  // no web folder
  };
  for (const auto& c : cases) {
    Request request = handlers_->read(c.method, c.path, c.body, "192.0.2.1");
    EXPECT_EQ(handlers_->on_worker(request), c.on_worker) << c.path << " " << c.body;
    publisher::Reply r = handlers_->answer(request);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(r.body, c.answer) << c.path << " " << c.body;
  }
  publisher::Reply wrong_method =
      handlers_->answer(handlers_->read(http::verb::put, "/lumo_ads/lumoads.php", "", "192.0.2.1"));
  EXPECT_EQ(wrong_method.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Allow", "POST"}}));
}

TEST_F(HandlersTest, AnswersAreStoredAndCountedInTheStorage) {
  ASSERT_EQ(post("/cp/cp_manager.php", "request=AdsStatus&identifier=game.self").body, "Yes");
  ASSERT_EQ(post("/cp/cp_manager.php", "request=AdsStatus&identifier=not.ours").body, "No");
  const std::string promoted =
      post("/cp/cp_manager.php",
           "request=NewRequest&identifier=game.self&platform=Android&city=Lyon")
          .body;
  EXPECT_TRUE(promoted == "app.one" || promoted == "app.two" || promoted == "app.three")
      << promoted;
  EXPECT_EQ(post("/cp/cp_manager.php", "request=ClickUpdate&identifier=game.self").body, "OK");
  const auto events = storage_->recent_events(kEventPromotion, 5);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].city, "Lyon");
  EXPECT_EQ(events[0].client, "192.0.2.1");
  std::int64_t clicks = 0;
  for (const auto& e : storage_->event_counts()) {
    if (e.kind == kEventPromotionClick && e.promoted == promoted) clicks += e.count;
  }
  EXPECT_EQ(clicks, 1);
  // The ads-status requests are counted in memory and written by the cache's flush.
  EXPECT_TRUE(storage_->daily_counts().empty());
  cache_->flush();
  std::map<std::string, std::int64_t> counted;
  for (const auto& d : storage_->daily_counts()) counted[d.identifier] += d.count;
  EXPECT_EQ(counted, (std::map<std::string, std::int64_t>{{"game.self", 1}, {"(unknown)", 1}}));
}

// Each caller's application (its last ads-status request) keeps its own house ad from it. When
// more callers come than are remembered, the one not heard from for the longest is forgotten,
// and only that one.
TEST_F(HandlersTest, TheCallersRememberedAreBoundedAndTheLongestSilentGoesFirst) {
  make_handlers(3);
  const std::set<std::string> all{"game.self", "app.one", "app.two", "app.three"};
  auto without = [&](const std::string& app) {
    auto s = all;
    s.erase(app);
    return s;
  };
  auto ads_status = [&](const std::string& client, const std::string& app) {
    ASSERT_EQ(post("/cp/cp_manager.php", "request=AdsStatus&identifier=" + app, client).body,
              "Yes");
  };
  ads_status("198.51.100.1", "app.one");
  ads_status("198.51.100.2", "app.two");
  ads_status("198.51.100.3", "app.three");
  ads_status("198.51.100.1",
             "app.one");  // heard from again: now the second one is the longest silent
  EXPECT_EQ(house_ads_for("198.51.100.2"), without("app.two"));
  ads_status("198.51.100.4", "game.self");  // a fourth caller: one must go
  EXPECT_EQ(house_ads_for("198.51.100.1"), without("app.one"));
  EXPECT_EQ(house_ads_for("198.51.100.2"), all);  // forgotten
  EXPECT_EQ(house_ads_for("198.51.100.3"), without("app.three"));
  EXPECT_EQ(house_ads_for("198.51.100.4"), without("game.self"));
  // A caller that names itself needs no memory.
  for (int i = 0; i < 20; ++i) {
    auto r = post("/lumo_ads/lumoads.php", "request=NewRequest&identifier=app.two", "198.51.100.2");
    EXPECT_EQ(r.body.find("$app.two$"), std::string::npos) << r.body;
  }
}

}  // namespace
}  // namespace topbins::publisher::test
