// The online duels' settings (see duel.hpp), apart so that the service's settings can hold them.
#pragma once

#include <cstddef>
#include <string>

namespace topbins::publisher {

struct DuelConfig {
  std::string now;  // "YYYY-MM-DDTHH:MM:SSZ": a fixed clock (tests); empty: the clock
  int days = 7;     // a duel not finished this long after its creation expires
  int short_lookups_per_minute = 10;  // short-code lookups from one caller address
  int creations_per_minute = 60;      // duels made from one caller address
  std::size_t max_body = 256 * 1024;  // bytes of a step's body
  std::string sim = "topbins-sim-1";  // the simulation a step that names none was played on
};

}  // namespace topbins::publisher
