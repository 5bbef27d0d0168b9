// The daily board's settings (see daily.hpp), apart so that the service's settings can hold them.
#pragma once

#include <cstddef>
#include <string>

#include "publisher/verifier.hpp"

namespace topbins::publisher {

struct DailyConfig {
  VerifierConfig verifier;              // the service's one pool, for the duels too
  std::string today;                    // "YYYY-MM-DD": a fixed today (tests); empty: the clock
  int player_runs_per_minute = 10;      // submissions of one player
  int address_runs_per_minute = 60;     // submissions from one caller address
  std::size_t max_record = 256 * 1024;  // bytes of a run record as the service serializes it
  std::size_t max_body = 320 * 1024;    // bytes of a submission's body
  int board_cache_ms = 1000;            // a day's top rows are read again after this
};

}  // namespace topbins::publisher
