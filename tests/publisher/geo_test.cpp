// The geolocation answer at /json/: Debian's GeoIP databases read through libgeoip for public
// addresses, the configured continent for private and loopback callers, "fail" for what cannot be
// placed; over a real socket, the caller named by a trusted front's X-Real-IP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "publisher/geo_locator.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

constexpr const char* kGeoFolder = "/usr/share/GeoIP";

struct GeoCase {
  const char* address;
  const char* status;
  const char* country;      // "success" only
  const char* continent;    // "success" only
  const char* country_code; // "success" only; "fail": the message
};

TEST(GeoLocator, PlacesPublicAddressesAndAnswersPrivateOnesTheConfiguredContinent) {
  GeoLocator geo(kGeoFolder, "Europe");
  ASSERT_EQ(geo.problem(), "");
  // Well-known blocks whose registration the database has kept for years: RIPE NCC's own
  // network in Amsterdam, Google's public resolvers, APNIC's and Cloudflare's 1.1.1.1.
  const GeoCase cases[] = {
      {"193.0.6.139", "success", "Netherlands", "Europe", "NL"},
      {"8.8.8.8", "success", "United States", "North America", "US"},
      {"1.1.1.1", "success", "Australia", "Oceania", "AU"},
      {"2001:4860:4860::8888", "success", "United States", "North America", "US"},
      {"::ffff:193.0.6.139", "success", "Netherlands", "Europe", "NL"},
      {"127.0.0.1", "success", "", "Europe", ""},
      {"::1", "success", "", "Europe", ""},
      {"10.20.30.40", "success", "", "Europe", ""},
      {"172.16.0.9", "success", "", "Europe", ""},
      {"192.168.1.1", "success", "", "Europe", ""},
      {"fd00::1", "success", "", "Europe", ""},
      {"fe80::1", "success", "", "Europe", ""},
      {"203.0.113.5", "fail", "", "", "reserved range"},  // documentation range
      {"not-an-address", "fail", "", "", "invalid query"},
      {"1.2.3.4.5", "fail", "", "", "invalid query"},
      {"", "fail", "", "", "invalid query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto j = nlohmann::json::parse(geo.answer(c.address));
    EXPECT_EQ(j["status"], c.status);
    if (std::string(c.status) == "success") {
      EXPECT_EQ(j["country"], c.country);
      EXPECT_EQ(j["continent"], c.continent);
      EXPECT_EQ(j["countryCode"], c.country_code);
      // Every field the game reads is a text, empty where the database has nothing.
      for (const char* k : {"city", "lat", "lon", "region"}) EXPECT_EQ(j[k], "") << k;
    } else {
      EXPECT_EQ(j["message"], c.country_code);
    }
  }
}

TEST(GeoLocator, WithoutAPrivateContinentPrivateCallersFailAndAMissingDatabaseIsSaid) {
  GeoLocator geo(kGeoFolder, "");
  auto j = nlohmann::json::parse(geo.answer("192.168.0.2"));
  EXPECT_EQ(j["status"], "fail");
  EXPECT_EQ(j["message"], "private range");

  TempDir empty;
  GeoLocator none(empty.path(), "Asia");
  EXPECT_NE(none.problem().find("GeoIP.dat is missing"), std::string::npos) << none.problem();
  EXPECT_EQ(nlohmann::json::parse(none.answer("193.0.6.139"))["status"], "fail");
  EXPECT_EQ(nlohmann::json::parse(none.answer("127.0.0.1"))["continent"], "Asia");
}

// The caller's answer over the real binary: `real_ip` sent as X-Real-IP (empty: none).
nlohmann::json located(int port, const std::string& real_ip) {
  httplib::Client client("127.0.0.1", port);
  httplib::Headers headers;
  if (!real_ip.empty()) headers.emplace("X-Real-IP", real_ip);
  auto r = client.Get("/json/?key=some-key", headers);
  if (!r || r->status != 200) return {};
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
  return nlohmann::json::parse(r->body);
}

TEST(GeoService, TheCallerBehindATrustedFrontIsLocatedByItsRealAddress) {
  auto db = make_db("sqlite");
  Child trusting({"serve", "--db", db.db_value, "--listen", "127.0.0.1:0", "--content",
                  sample_assets().string(), "--access-log", "off", "--geo-private", "Europe",
                  "--trusted-proxy", "127.0.0.1"});
  const int port = trusting.listening_port();
  ASSERT_GT(port, 0) << trusting.err();
  EXPECT_EQ(located(port, "193.0.6.139")["country"], "Netherlands");
  EXPECT_EQ(located(port, "8.8.8.8")["countryCode"], "US");
  // The front itself, and a header that names no address, leave the loopback caller.
  EXPECT_EQ(located(port, "")["continent"], "Europe");
  EXPECT_EQ(located(port, "")["query"], "127.0.0.1");
  EXPECT_EQ(located(port, "<garbage>")["query"], "127.0.0.1");

  auto other = make_db("sqlite");
  Child direct({"serve", "--db", other.db_value, "--listen", "127.0.0.1:0", "--content",
                sample_assets().string(), "--access-log", "off"});
  const int direct_port = direct.listening_port();
  ASSERT_GT(direct_port, 0) << direct.err();
  // No trusted front: the header is the caller's own claim and is not believed; no private
  // continent configured: loopback fails.
  auto j = located(direct_port, "193.0.6.139");
  EXPECT_EQ(j["status"], "fail");
  EXPECT_EQ(j["message"], "private range");
  EXPECT_EQ(j["query"], "127.0.0.1");
}

}  // namespace
}  // namespace topbins::publisher::test
