#include "publisher/geo_locator.hpp"

#include <GeoIP.h>

#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <boost/asio/ip/address.hpp>
#include <nlohmann/json.hpp>

namespace topbins::publisher {

namespace asio = boost::asio;

struct GeoLocator::Db {
  GeoIP* gi = nullptr;
  ~Db() {
    if (gi) GeoIP_delete(gi);
  }
};

namespace {

// Addresses no database places: loopback, the private and shared ranges, link-local, unique local.
bool is_private(const asio::ip::address& a) {
  if (a.is_loopback() || a.is_unspecified()) return true;
  if (a.is_v4()) {
    const auto b = a.to_v4().to_bytes();
    return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168) ||
           (b[0] == 169 && b[1] == 254) || (b[0] == 100 && (b[1] & 0xc0) == 64);
  }
  const auto v6 = a.to_v6();
  return v6.is_link_local() || v6.is_site_local() || (v6.to_bytes()[0] & 0xfe) == 0xfc;
}

nlohmann::json fail(const std::string& query, const char* message) {
  return {{"status", "fail"}, {"message", message}, {"query", query}};
}

// Every field the game reads, as texts, so that an absent one is an empty text.
nlohmann::json success(const std::string& query, const std::string& continent,
                       const std::string& continent_code, const std::string& country,
                       const std::string& country_code) {
  return {{"status", "success"}, {"continent", continent}, {"continentCode", continent_code},
          {"country", country},  {"countryCode", country_code}, {"region", ""},
          {"regionName", ""},    {"city", ""},     {"lat", ""},
          {"lon", ""},           {"query", query}};
}

}  // namespace

const char* continent_name(const std::string& code) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"AF", "Africa"}, {"AN", "Antarctica"},    {"AS", "Asia"},         {"EU", "Europe"},
      {"NA", "North America"}, {"OC", "Oceania"}, {"SA", "South America"}};
  for (const auto& [c, name] : kNames)
    if (code == c) return name;
  return "";
}

std::unique_ptr<GeoLocator::Db> GeoLocator::open(const std::filesystem::path& file,
                                                 std::string& problem) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    problem += (problem.empty() ? "" : "; ") + file.string() + " is missing";
    return nullptr;
  }
  // Read into memory once: lookups then touch no file.
  GeoIP* gi = GeoIP_open(file.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
  if (!gi) {
    problem += (problem.empty() ? "" : "; ") + file.string() + " cannot be read";
    return nullptr;
  }
  auto db = std::make_unique<GeoLocator::Db>();
  db->gi = gi;
  return db;
}

GeoLocator::GeoLocator(const std::filesystem::path& folder, std::string private_continent)
    : private_continent_(std::move(private_continent)) {
  v4_ = open(folder / "GeoIP.dat", problem_);
  v6_ = open(folder / "GeoIPv6.dat", problem_);
}

GeoLocator::~GeoLocator() = default;

std::string GeoLocator::answer(const std::string& address) const {
  boost::system::error_code ec;
  auto a = asio::ip::make_address(address, ec);
  if (ec) return fail(address, "invalid query").dump();
  // An IPv4 caller on an IPv6 socket is looked up as IPv4.
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  const std::string query = a.to_string();
  if (is_private(a)) {
    if (private_continent_.empty()) return fail(query, "private range").dump();
    return success(query, private_continent_, "", "", "").dump();
  }
  int id = 0;
  GeoIPLookup lookup{};  // the per-call state that makes the lookup safe on any thread
  if (a.is_v4()) {
    if (v4_) id = GeoIP_id_by_ipnum_gl(v4_->gi, a.to_v4().to_uint(), &lookup);
  } else if (v6_) {
    const auto bytes = a.to_v6().to_bytes();
    geoipv6_t ip;
    std::copy(bytes.begin(), bytes.end(), ip.s6_addr);
    id = GeoIP_id_by_ipnum_v6_gl(v6_->gi, ip, &lookup);
  }
  const char* code = id > 0 ? GeoIP_code_by_id(id) : nullptr;
  // Id 0 ("--") is an address the database does not place.
  if (!code || !*code || std::string(code) == "--") return fail(query, "reserved range").dump();
  const std::string continent_code = GeoIP_continent_by_id(id) ? GeoIP_continent_by_id(id) : "";
  const char* country = GeoIP_name_by_id(id);
  return success(query, continent_name(continent_code), continent_code, country ? country : "",
                 code)
      .dump();
}

}  // namespace topbins::publisher
