// Where a caller is, answered by the service itself in the shape of the IP-geolocation answer the
// game reads (status, continent, country, city, lat, lon, region, ...), from Debian's GeoIP
// country databases through libgeoip: country and continent only, the other fields left empty.
// Private and loopback callers (local play, a test machine) get a configured continent, since no
// database can place them. The player's address goes to no third party.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace topbins::publisher {

class GeoLocator {
 public:
  // Opens `folder`/GeoIP.dat and GeoIPv6.dat, each when present (a missing one is said in
  // `problem()` and its addresses answer "fail"). `private_continent`: the continent answered to
  // private and loopback addresses; empty: those answer "fail" ("private range").
  GeoLocator(const std::filesystem::path& folder, std::string private_continent);
  ~GeoLocator();
  GeoLocator(const GeoLocator&) = delete;
  GeoLocator& operator=(const GeoLocator&) = delete;

  // The JSON answer for `address`. A malformed address answers "fail" ("invalid query"). Safe on
  // any thread: the databases are read into memory at the start and never change.
  std::string answer(const std::string& address) const;

  // What could not be opened, empty when both databases are there.
  const std::string& problem() const { return problem_; }

 private:
  struct Db;
  static std::unique_ptr<Db> open(const std::filesystem::path& file, std::string& problem);
  std::unique_ptr<Db> v4_, v6_;
  std::string private_continent_;
  std::string problem_;
};

// The continent's name for GeoIP's two-letter continent code ("EU" -> "Europe"); empty when unknown.
const char* continent_name(const std::string& code);

}  // namespace topbins::publisher
