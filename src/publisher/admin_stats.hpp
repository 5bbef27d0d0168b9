// The figures per day (UTC) and application that `topbins-publisher stats` prints and the
// publisher's pages chart: one reading of the storage's counters and events.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "publisher/storage.hpp"

namespace topbins::publisher {

struct DailyRow {
  std::int64_t ads_status = 0, promo_requests = 0, promoted = 0, cp_clicks = 0, cp_clicked = 0,
               house_ads = 0, house_clicks = 0;
};

// By (day, application); events that name no application count for "(unknown)".
std::map<std::pair<std::string, std::string>, DailyRow> gather_stats(Storage& storage);

}  // namespace topbins::publisher
