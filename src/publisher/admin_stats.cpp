/*
 * Folds the storage's daily counters and its events into one map of rows per day and application,
 * where a row starts at zero when first touched. One event can add to two rows: a promotion click
 * counts as a click for the asking application and as a click received for the promoted one.
 */
#include "publisher/admin_stats.hpp"

namespace topbins::publisher {

std::map<std::pair<std::string, std::string>, DailyRow> gather_stats(Storage& storage) {
  std::map<std::pair<std::string, std::string>, DailyRow> rows;
  for (const auto& c : storage.daily_counts()) {
    if (c.counter == kCounterAdsStatus) rows[{c.day, c.identifier}].ads_status += c.count;
  }
  auto name = [](const std::string& id) { return id.empty() ? std::string("(unknown)") : id; };
  for (const auto& e : storage.event_counts()) {
    if (e.kind == kEventPromotion) {
      rows[{e.day, name(e.identifier)}].promo_requests += e.count;
      // A promotion request that got no application adds no "(unknown)" row for it.
      if (!e.promoted.empty()) rows[{e.day, e.promoted}].promoted += e.count;
    } else if (e.kind == kEventPromotionClick) {
      rows[{e.day, name(e.identifier)}].cp_clicks += e.count;
      rows[{e.day, name(e.promoted)}].cp_clicked += e.count;
    } else if (e.kind == kEventHouseAd) {
      rows[{e.day, name(e.promoted)}].house_ads += e.count;
    } else if (e.kind == kEventHouseAdClick) {
      rows[{e.day, name(e.promoted)}].house_clicks += e.count;
    }
  }
  return rows;
}

}  // namespace topbins::publisher
