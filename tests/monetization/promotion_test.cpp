// The cross-promotion client and the house ads against the real publisher's service and a local stub of
// the geolocation service; the reminder notifications and their listing.
#include "monetization/MonetizationHarness.h"

#include <cstdio>

#include "monetization/CPManager.h"
#include "monetization/LumoAds.h"
#include "monetization/NotificationCall.h"
#include "platform/render/Pictures.h"
#include "platform/store/Store.h"

namespace tb::test {
namespace {

// Holds both a region code and a continent, so the request test can tell which of the two is sent.
// The coordinates are numbers here and have to arrive in the form as text.
const char* kLocation =
    R"({"status":"success","continent":"Europe","country":"Germany","countryCode":"DE","region":"BY",
        "city":"Munich","lat":48.1374,"lon":11.5755,"isp":"Example","query":"192.0.2.7"})";

class PromotionTest : public PublisherSuite {
protected:
    Json Settings(const Json& over = Json::object()) {
        return Merge(FastSettings(publisher_->url(), geo_.url()), over);
    }
    std::vector<Json> Posts(const AdMatch& m, const std::string& request) {
        std::vector<Json> out;
        for (auto& e : m.Events("http"))
            if (e.contains("form") && !e["form"].empty() && e["form"][0][1] == request) out.push_back(e);
        return out;
    }
    std::vector<std::string> Gets(const AdMatch& m) {
        std::vector<std::string> out;
        for (auto& e : m.Events("http"))
            if (e["method"] == "GET") out.push_back(e["url"]);
        return out;
    }
    Stub geo_;
};

TEST_F(PromotionTest, PromotedIconArrivesAndTheRegionCarriesTheContinent) {
    geo_.Set("/json/", {200, kLocation, "application/json"});
    AdMatch m(Settings({{"useLumoAds", "No"}}));
    // Covers a chain of exchanges: the location, the promotion request that carries it, and then
    // the icon. The instance is tested first because it does not exist during the first frames.
    ASSERT_TRUE(m.Until([] { return CPManager::instance && CPManager::instance->CPAvailable; }));
    auto& cp = *CPManager::instance;
    auto posts = Posts(m, "NewRequest");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["url"], publisher_->url() + "cp/cp_manager.php");
    // The field called region must hold "Europe", the continent, and not the "BY" of the location
    // answer. Comparing the whole list fixes the order of the fields as well.
    EXPECT_EQ(posts[0]["form"], Json::parse(R"([["request","NewRequest"],["identifier","com.topbins.freekick"],
        ["city","Munich"],["country","Germany"],["region","Europe"],["platform","Android"],
        ["Lon","11.5755"],["Lat","48.1374"]])"));
    // The sample catalog promotes another Android application, never this one.
    EXPECT_NE(cp.SelectedIdentifier, "com.topbins.freekick");
    // The icon is the last thing fetched, so the latest GET must be its address.
    EXPECT_EQ(Gets(m).back(), publisher_->url() + "cp/icons/" + cp.SelectedIdentifier + ".png");
    auto* icon = m.Find("CPIcon")->GetComponent<Image>();
    // The sprite name is also the key under which the downloaded picture is kept, which the next
    // check uses.
    EXPECT_EQ(icon->sprite, "cp_icon/" + cp.SelectedIdentifier);
    ASSERT_TRUE(DownloadedPictures::Get(icon->sprite));
    // The key went to the service and nowhere else.
    ASSERT_FALSE(geo_.seen().empty());
    // Read from the stub, which sees the request as it was sent; the trace is then searched to
    // show that the key does not appear there.
    EXPECT_EQ(geo_.seen()[0], "GET /json/?key=SECRET-KEY-123");
    for (auto& l : m.match->trace) EXPECT_EQ(l.find("SECRET-KEY-123"), std::string::npos) << l;
    // The icon shows: a tap on it reaches its button.
    const UiRect& r = icon->rect;
    ASSERT_NE(FindButton("CPIcon"), nullptr);
    // Asks which button a tap at that point would reach, so an icon covered by another button
    // would fail even though it exists.
    EXPECT_EQ(ButtonAt({r.x, r.y}), FindButton("CPIcon"));
    // A tap opens the promoted page and reports the click with this application's own identifier.
    FindButton("CPIcon")->Click();
    ASSERT_TRUE(m.UntilLog("Done"));
    ASSERT_EQ(m.opened.size(), 1u);
    EXPECT_EQ(m.opened[0], "https://play.google.com/store/apps/details?id=" + cp.SelectedIdentifier);
    // The promoted application appears in the opened page, while the report names this application
    // as the one where the click happened.
    auto clicks = Posts(m, "ClickUpdate");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["form"], Json::parse(R"([["request","ClickUpdate"],["identifier","com.topbins.freekick"]])"));
    m.ads().HideCP();
    EXPECT_FALSE(m.Find("CPPanel"));
    // The panel comes back because an application to promote is known. The test of the "No" answer
    // checks the opposite.
    m.ads().ShowCP();
    EXPECT_TRUE(m.Find("CPPanel"));
}

TEST_F(PromotionTest, GeolocationErrorsEndTheExchangeWithOneErrorLine) {
    struct Case {
        Stub::Answer answer;
        std::string line;
    };
    for (auto c :
         {Case{{403, "denied"}, "json: HTTP Error: HTTP/1.1 403 Forbidden"},
          Case{{200, "<html>not json</html>"}, "json: Error: Cannot read the location answer as a JSON object"}}) {
        SCOPED_TRACE(c.line);
        geo_.Set("/json/", c.answer);
        AdMatch m(Settings({{"useLumoAds", "No"}}));
        ASSERT_TRUE(m.UntilLog(c.line));
        m.match->Step(5);
        int errors = 0;
        for (auto& e : m.Events("log")) errors += e["level"] == "error";
        EXPECT_EQ(errors, 1);
        EXPECT_TRUE(Posts(m, "NewRequest").empty());
        for (auto& l : m.match->trace) EXPECT_EQ(l.find("SECRET-KEY-123"), std::string::npos) << l;
    }
}

TEST_F(PromotionTest, AGeolocationAddressWithAQueryOfItsOwnKeepsTheKeyOutOfTheTrace) {
    geo_.Set("/json/", {200, kLocation, "application/json"});
    // The configured address already has a query, so the key has to be joined to it. The masking
    // must find it there too, not just behind a lone question mark.
    AdMatch m(Settings({{"useLumoAds", "No"}, {"geolocation_url", geo_.url() + "?lang=en"}}));
    ASSERT_TRUE(m.Until([&] {
        for (auto& e : m.Events("http_done"))
            if (e["url"].get<std::string>().find("lang=en") != std::string::npos) return true;
        return false;
    }));
    // One exchange leaves two events, "http" when it starts and "http_done" when it ends. Both
    // carry the address, so both must show the mask; the count of two proves that the loops
    // checked something.
    int lines = 0;
    for (auto& ev : {"http", "http_done"})
        for (auto& e : m.Events(ev))
            if (e["url"].get<std::string>().find("lang=en") != std::string::npos) {
                ++lines;
                EXPECT_NE(e["url"].get<std::string>().find("key=***"), std::string::npos) << e.dump();
            }
    EXPECT_EQ(lines, 2);
    for (auto& l : m.match->trace) EXPECT_EQ(l.find("SECRET-KEY-123"), std::string::npos) << l;
}

TEST_F(PromotionTest, NoReachabilityAsksNothing) {
    geo_.Set("/json/", {200, kLocation, "application/json"});
    AdMatch m(Settings({{"useLumoAds", "No"}, {"reachability", "none"}}));
    // The manager must exist first; otherwise an empty list of requests would prove nothing about
    // the reachability check.
    ASSERT_TRUE(m.Until([] { return CPManager::instance != nullptr; }));
    m.match->Step(10);
    EXPECT_TRUE(geo_.seen().empty());
    // No expectation follows: with nothing to promote the call just has to return.
    CPManager::instance->showCp();
}

TEST(PromotionAnswer, NoMakesNoIconRequestAndShowsNothing) {
    // A catalog in which nothing else may be promoted on Android: the service answers "No".
    Publisher pub({{"app", "set", "com.topbins.penaltyhero", "--promote", "no"},
                   {"app", "set", "com.topbins.keeperwall", "--promote", "no"}});
    Stub geo;
    geo.Set("/json/", {200, kLocation, "application/json"});
    AdMatch m(Merge(FastSettings(pub.url(), geo.url()), {{"useLumoAds", "No"}}));
    ASSERT_TRUE(m.Until([&] {
        for (auto& e : m.Events("http_done"))
            if (e["url"] == pub.url() + "cp/cp_manager.php" && CPManager::instance && !geo.seen().empty()) return true;
        return false;
    }));
    m.match->Step(10);
    auto& cp = *CPManager::instance;
    EXPECT_EQ(cp.SelectedIdentifier, "");
    for (auto& e : m.Events("http")) EXPECT_EQ(e["url"].get<std::string>().find("/cp/icons/"), std::string::npos);
    // The panel is up but shows no icon: its corner takes no tap, and nothing opens or is reported.
    ASSERT_TRUE(m.Find("CPPanel"));
    const UiRect r = m.Find("CPIcon")->GetComponent<Image>()->rect;
    EXPECT_EQ(FindButton("CPIcon"), nullptr);
    EXPECT_EQ(ButtonAt({r.x, r.y}), nullptr);
    cp.OnCPIconClick();
    m.match->Step(3);
    EXPECT_TRUE(m.opened.empty());
    for (auto& e : m.Events("http"))
        if (e.contains("form") && !e["form"].empty()) { EXPECT_NE(e["form"][0][1], "ClickUpdate"); }
    cp.HideCp();
    cp.showCp();
    EXPECT_FALSE(m.Find("CPPanel"));
    WebRequest::Shutdown();
}

TEST_F(PromotionTest, HouseAdPiecesCountDownAndShowAgain) {
    AdMatch m(Settings({{"AllowCP", "No"}, {"useAdmob", "No"}, {"useRavo", "No"}}));
    ASSERT_TRUE(m.Until([] {
        return LumoAds::instance && LumoAds::instance->Banner && !LumoAds::instance->Banner->sprite.empty() &&
               !LumoAds::instance->Icon->sprite.empty();
    }));
    auto& ads = *LumoAds::instance;
    ASSERT_EQ(ads.AppDetails.size(), 3u);
    const std::string id = ads.AppDetails[1];
    EXPECT_NE(id, "com.topbins.freekick");
    // The details request names the platform, so only an application that runs here is shown.
    auto details = Posts(m, "NewRequest");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]["url"], publisher_->url() + "lumo_ads/lumoads.php");
    EXPECT_EQ(details[0]["form"], Json::parse(R"([["request","NewRequest"],["platform","Android"]])"));
    EXPECT_EQ(ads.Heading->text(), ads.AppDetails[0]);
    EXPECT_EQ(ads.Subtitle->text(), ads.AppDetails[2]);
    auto gets = Gets(m);
    EXPECT_NE(std::find(gets.begin(), gets.end(), publisher_->url() + "cp/icons/" + id + ".png"), gets.end());
    EXPECT_NE(std::find(gets.begin(), gets.end(), publisher_->url() + "lumo_ads/app_banners/" + id + ".png"),
              gets.end());
    EXPECT_TRUE(m.HasLog("Portrait"));

    auto texts = [&] {
        std::vector<std::string> out;
        for (auto& e : m.Events("text"))
            if (e["name"] == "SkipAdsCountDownText") out.push_back(e["text"]);
        return out;
    };
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        size_t before = texts().size();
        m.ads().ShowInterstitialAds();  // every choice but the house ads is off
        m.match->Step();
        EXPECT_TRUE(m.Find("LumoAdsPanel"));
        EXPECT_FALSE(m.Find("CloseAds"));
        m.match->StepSeconds(4.9);
        EXPECT_FALSE(m.Find("CloseAds"));
        m.match->StepSeconds(0.2);
        ASSERT_TRUE(m.Find("CloseAds"));
        EXPECT_FALSE(m.Find("SkipCountDown"));
        auto t = texts();
        EXPECT_EQ(std::vector<std::string>(t.begin() + before, t.end()),
                  (std::vector<std::string>{"4 Sec...", "3 Sec...", "2 Sec...", "1 Sec..."}));
        FindButton("CloseAds")->Click();
        m.match->Step();
        EXPECT_FALSE(m.Find("LumoAdsPanel"));
        EXPECT_EQ(ads.SkipAdsCountDownText->text(), "5 Sec...");
    }
    // Download: the advertised application's page and a click report.
    m.ads().ShowInterstitialAds();
    m.match->Step();
    FindButton("DownloadNow")->Click();
    ASSERT_EQ(m.opened.size(), 1u);
    EXPECT_EQ(m.opened[0], "https://play.google.com/store/apps/details?id=" + id);
    ASSERT_TRUE(m.Until([&] { return Posts(m, "OnClick").size() == 1; }));
    FindButton("PrivacyPolicy")->Click();
    EXPECT_TRUE(m.Find("PrivacyPolicyPanel"));
    FindButton("ClosePrivacyPolicy")->Click();
    EXPECT_FALSE(m.Find("PrivacyPolicyPanel"));
    // While the game is paused the count-down still ends (on real time).
    FindButton("CloseAds");
    SetTimeScale(0);
    m.match->StepSeconds(5.2);
    EXPECT_TRUE(m.Find("CloseAds"));
    SetTimeScale(1);
}

TEST_F(PromotionTest, HouseAdDetailsWithAFourthPieceAndUndecodablePictures) {
    Stub service;
    service.Set("/cp/cp_manager.php", {200, "Yes"});
    service.Set("/lumo_ads/lumoads.php", {200, "Title$com.example.odd app$Sub$extra"});
    service.Set("/cp/icons/com.example.odd%20app.png", {200, "not a picture", "image/png"});
    AdMatch m(Settings({{"publisher_url", service.url()}, {"AllowCP", "No"}, {"useAdmob", "No"}}));
    ASSERT_TRUE(m.UntilLog("Picture cannot be decoded"));
    ASSERT_TRUE(m.UntilLog("HTTP/1.1 404 Not Found"));
    // The house ad's panel is made once its details are read, which a loaded machine may finish a frame later.
    ASSERT_TRUE(m.Until([] { return LumoAds::instance && !LumoAds::instance->AppDetails.empty(); }));
    auto& ads = *LumoAds::instance;
    EXPECT_EQ(ads.AppDetails, (std::vector<std::string>{"Title", "com.example.odd app", "Sub", "extra"}));
    EXPECT_EQ(ads.Heading->text(), "Title");
    EXPECT_EQ(ads.Subtitle->text(), "Sub");
    EXPECT_TRUE(ads.Icon->sprite.empty());
    EXPECT_TRUE(ads.Banner->sprite.empty());
    auto seen = service.seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /lumo_ads/app_banners/com.example.odd%20app.png"), seen.end());
}

// Runs with the process's time zone set to a POSIX rule (no zone files needed), then puts it back.
struct TimeZone {
    // A copy, because the text getenv points to may change once the variable is set again.
    std::string old;
    // Tells a variable that was not set from one set to an empty text, which are restored
    // differently.
    bool had = false;
    // The environment is shared by the whole process, and tzset makes the C library read the new
    // value at once. The object's scope is the stretch of the test that runs in the zone.
    explicit TimeZone(const char* tz) {
        if (const char* o = std::getenv("TZ")) {
            had = true;
            old = o;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (had) ::setenv("TZ", old.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
};

TEST(Notifications, SameLocalTimeOnTheLaterDateAcrossDaylightSaving) {
    using namespace std::chrono;
    // Central Europe: clocks go forward on 2026-03-29 at 02:00 and back on 2026-10-25 at 03:00.
    TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    using T = sys_time<milliseconds>;
    auto utc = [](sys_days d, int h, int m) { return T(d + hours(h) + minutes(m)); };
    struct Case {
        const char* what;
        T from;
        int days;
        T fires;
    };
    const Case cases[] = {
        // 21:30 CET on the Saturday = 20:30 UTC; 21:30 CEST on the Sunday = 19:30 UTC, only 23 h later.
        {"spring, 1 day", utc(2026y / 3 / 28, 20, 30), 1, utc(2026y / 3 / 29, 19, 30)},
        {"spring, 2 days", utc(2026y / 3 / 28, 20, 30), 2, utc(2026y / 3 / 30, 19, 30)},
        {"spring, 28 days", utc(2026y / 3 / 28, 20, 30), 28, utc(2026y / 4 / 25, 19, 30)},
        // 21:30 CEST = 19:30 UTC; the next day's 21:30 CET = 20:30 UTC, 25 h later.
        {"autumn, 1 day", utc(2026y / 10 / 24, 19, 30), 1, utc(2026y / 10 / 25, 20, 30)},
        {"autumn, 7 days", utc(2026y / 10 / 20, 19, 30), 7, utc(2026y / 10 / 27, 20, 30)},
        {"no change, over the year's end", utc(2026y / 12 / 31, 20, 30), 1, utc(2027y / 1 / 1, 20, 30)},
        {"milliseconds kept", utc(2026y / 6 / 1, 8, 0) + milliseconds(250), 2,
         utc(2026y / 6 / 3, 8, 0) + milliseconds(250)},
        // 02:30 does not exist on the 29th: the reminder comes when the clocks read 03:30 (01:30 UTC).
        {"skipped hour", utc(2026y / 3 / 28, 1, 30), 1, utc(2026y / 3 / 29, 1, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(time_point_cast<milliseconds>(monetization::LocalTimeDaysLater(c.from, c.days)), c.fires);
    }
    // What the game schedules: the 28-day reminder of a start at 21:30 on that Saturday.
    PlayerPrefs::Store().OpenInMemory();
    const auto start = system_clock::time_point(utc(2026y / 3 / 28, 20, 30));
    NotificationCenter::clock = [start] { return start; };
    monetization::ScheduleNotification("Come back", "The keeper waits", 28);
    auto items = NotificationCenter::Scheduled();
    NotificationCenter::clock = nullptr;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].notification.FireTime, system_clock::time_point(utc(2026y / 4 / 25, 19, 30)));
}

// A start leaves four reminders, 1, 2, 7 and 28 days on, whether or not the facility can tell a notification's
// status (cancelling on a "scheduled" status used to leave the 28-day one alone); the previous start's go first.
TEST(Notifications, AStartReplacesTheScheduleWithItsFourReminders) {
    using namespace std::chrono;
    TimeZone utc("UTC0");  // a day is 24 h there
    // Whatever the moment of the start, every reminder fires at that time of day (the store keeps seconds).
    auto start = time_point_cast<seconds>(system_clock::now());
    for (bool reports : {true, false}) {
        SCOPED_TRACE(reports ? "the facility reports status" : "the facility cannot report status");
        Match match;
        NotificationCenter::clock = [start] { return start; };
        NotificationCenter::reportsStatus = reports;
        // What an earlier start left behind.
        monetization::ScheduleNotification("Old", "From the start before", 28);
        const size_t before = match.Events("notification").size();
        int registrations = NotificationCenter::ChannelRegistrations();
        Settings::Set(Json::object());
        AddMonetization(match.host.engine);
        match.Step(2);
        const std::vector<std::string>& headings = AdController::Instance->NotificationHeading;
        const int days[] = {1, 2, 7, 28};
        auto items = NotificationCenter::Scheduled();
        ASSERT_EQ(items.size(), 4u);
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(days[i]);
            EXPECT_EQ(items[i].notification.Title, headings[i]);
            EXPECT_EQ(items[i].notification.Text, AdController::Instance->NotificationTagline[i]);
            EXPECT_EQ(items[i].notification.FireTime, start + hours(24) * days[i]);
            EXPECT_EQ(items[i].channel, "example_channel_id");
            EXPECT_EQ(items[i].notification.SmallIcon, "icon_1");
            EXPECT_EQ(items[i].notification.LargeIcon, "icon_2");
            EXPECT_TRUE(items[i].notification.ShowTimestamp);
            EXPECT_EQ(NotificationCenter::CheckScheduleStatus(items[i].id),
                      reports ? NotificationStatus::Scheduled : NotificationStatus::Unknown);
        }
        // The trace of the start: the old schedule cancelled once, then the four, in order.
        auto events = match.Events("notification");
        ASSERT_EQ(events.size(), before + 5);
        EXPECT_EQ(events[before]["action"], "cancel_all");
        for (size_t i = 0; i < 4; ++i) {
            const Json& e = events[before + 1 + i];
            EXPECT_EQ(e["action"], "scheduled");
            EXPECT_EQ(e["title"], headings[i]);
            EXPECT_EQ(e["id"], items[i].id);
            EXPECT_EQ(e["fire"], duration_cast<seconds>((start + hours(24) * days[i]).time_since_epoch()).count());
        }
        EXPECT_EQ(NotificationCenter::ChannelRegistrations() - registrations, 4);
        auto channels = NotificationCenter::Channels();
        ASSERT_EQ(channels.size(), 1u);
        EXPECT_EQ(channels[0].Name, "Default Channel");
        EXPECT_EQ(channels[0].Description, "Generic Notifications");
        EXPECT_EQ(channels[0].importance, Importance::High);
        NotificationCenter::clock = nullptr;
        NotificationCenter::reportsStatus = true;
    }
}

// Schedules a reminder in this process, then runs the game's binary to list it. The two share
// nothing but the preferences file, so this proves that the list is really stored.
TEST(Notifications, ListedFromTheStoreOfAnotherRun) {
    auto dir = std::filesystem::path(::testing::TempDir()) / ("topbins-notif-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    ASSERT_TRUE(PlayerPrefs::Store().Open((dir / "prefs.db").string(), error)) << error;
    // The directory's name depends on the process id alone, which can come round again. Deleting
    // the key makes sure that the reminder below is the only one.
    PlayerPrefs::Store().DeleteKey("Notifications");
    monetization::ScheduleNotification("Come back", "The keeper waits", 28);
    // The data must be in the file before the other process opens it.
    PlayerPrefs::Save();
    // Moves this process off the file, so the binary reads it alone and later tests do not write
    // to a directory that is about to be removed.
    PlayerPrefs::Store().OpenInMemory();
    std::string out;
    {
        // The binary is given the directory and not the file, so the name prefs.db used above has
        // to be the one it looks for.
        FILE* p = popen((std::string(TOPBINS_BINARY) + " notifications --data-dir " + dir.string()).c_str(), "r");
        ASSERT_TRUE(p);
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        // pclose waits for the command and returns its status; 0 means a normal end with exit code
        // 0. The output has been read to its end before, so the command cannot block on a full
        // pipe.
        EXPECT_EQ(pclose(p), 0);
    }
    // No clock is set here, so the reminder lies 28 days after the real present and is still
    // pending when the binary lists it.
    EXPECT_NE(out.find("scheduled"), std::string::npos) << out;
    EXPECT_NE(out.find("example_channel_id"), std::string::npos) << out;
    EXPECT_NE(out.find("Come back: The keeper waits"), std::string::npos) << out;
    std::filesystem::remove_all(dir);
}

// The game itself, started twice on one data folder, then its listing: four reminders, 1, 2, 7 and 28 days after
// the second start, in that order, and nothing left of the first start.
TEST(Notifications, TwoStartsOfTheGameListFourRemindersOfTheLastStart) {
    using namespace std::chrono;
    TimeZone utc("UTC0");  // the runs and the listing inherit it: the listing prints UTC
    auto dir = std::filesystem::path(::testing::TempDir()) / ("topbins-reminders-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string settings = (dir / "settings.json").string();
    {
        // No service and no reachability: only the reminders come from the start-up.
        std::FILE* f = std::fopen(settings.c_str(), "w");
        ASSERT_TRUE(f);
        std::fprintf(f, R"({"publisher_url": "http://127.0.0.1:%d/", "reachability": "none"})", FreePort());
        std::fclose(f);
    }
    auto run = [&](const std::string& args) {
        std::string out;
        FILE* p = popen((std::string(TOPBINS_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
        if (!p) return std::string("popen failed");
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        EXPECT_EQ(pclose(p), 0) << args;
        return out;
    };
    const std::string start =
        "--headless --scene Splash --until 0.5 --settings " + settings + " --data-dir " + dir.string();
    run(start);
    const auto from = floor<seconds>(system_clock::now());
    run(start + " --trace " + (dir / "second.jsonl").string());
    const auto to = ceil<seconds>(system_clock::now());
    std::string listing = run("notifications --data-dir " + dir.string());

    // id, date, time, status, channel, "title: text"
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = listing.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(listing.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 5u) << listing;  // the header and four reminders
    const AdController defaults;
    const int days[] = {1, 2, 7, 28};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(lines[i + 1]);
        int id = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
        char status[16] = {}, channel[32] = {};
        ASSERT_EQ(std::sscanf(lines[i + 1].c_str(), "%d %d-%d-%d %d:%d:%d %15s %31s", &id, &y, &mo, &d, &h, &mi, &sec,
                              status, channel),
                  9);
        const auto fires = sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(sec);
        EXPECT_GE(fires, from + hours(24) * days[i]);
        EXPECT_LE(fires, to + hours(24) * days[i]);
        EXPECT_STREQ(status, "scheduled");
        EXPECT_STREQ(channel, "example_channel_id");
        EXPECT_NE(lines[i + 1].find(defaults.NotificationHeading[i] + ": " + defaults.NotificationTagline[i]),
                  std::string::npos);
    }
    // The second start's trace: the first start's reminders cancelled, then this start's four.
    std::vector<std::string> actions;
    {
        std::FILE* f = std::fopen((dir / "second.jsonl").c_str(), "r");
        ASSERT_TRUE(f);
        char buf[4096];
        while (std::fgets(buf, sizeof buf, f)) {
            Json j = Json::parse(buf, nullptr, false);
            if (j.is_object() && j["event"] == "notification") actions.push_back(j["action"]);
        }
        std::fclose(f);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"cancel_all", "scheduled", "scheduled", "scheduled", "scheduled"}));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tb::test
