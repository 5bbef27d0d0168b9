#include "monetization/NotificationCall.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/net/Notifications.h"
#include "platform/store/Store.h"

namespace tb::monetization {

std::chrono::system_clock::time_point LocalTimeDaysLater(std::chrono::system_clock::time_point from, int days) {
    using namespace std::chrono;
    // The calendar functions work in whole seconds. The fraction cut off here is added back to the
    // result.
    const auto whole = floor<seconds>(from);
    std::time_t t = system_clock::to_time_t(whole);
    std::tm tm{};
    // Without a usable calendar date the span falls back to 24 hours a day, which can shift the
    // local time across a clock change.
    if (!localtime_r(&t, &tm)) return from + hours(24) * days;
    // For 30 January and 3 days this makes day 33, which mktime turns into 2 February.
    tm.tm_mday += days;  // mktime carries the overflow into months and years
    tm.tm_isdst = -1;    // the later date's own offset
    std::time_t later = std::mktime(&tm);
    if (later == static_cast<std::time_t>(-1)) return from + hours(24) * days;
    return system_clock::from_time_t(later) + (from - whole);
}

void ScheduleNotification(const std::string& Heading, const std::string& TagLine, int Duration) {
    NotificationChannel c;
    c.Id = "example_channel_id";
    c.Name = "Default Channel";
    c.Description = "Generic Notifications";
    c.importance = Importance::High;
    c.CanBypassDnd = false;
    c.CanShowBadge = false;
    c.EnableLights = false;
    c.EnableVibration = false;
    c.VibrationPattern = {};
    c.lockScreenVisibility = LockScreenVisibility::Private;
    NotificationCenter::RegisterNotificationChannel(c);

    Notification n;
    n.Title = Heading;
    n.Text = TagLine;
    n.SmallIcon = "icon_1";
    n.LargeIcon = "icon_2";
    n.FireTime = LocalTimeDaysLater(NotificationCenter::Now(), Duration);
    n.ShowTimestamp = true;

    // Sent once and left scheduled. Cancelling everything whenever the facility reports the new one as
    // scheduled (and sending it again) would leave only the last reminder of a start: the start-up replaces
    // the previous start's reminders itself, once, before its four calls (CancelReminders).
    NotificationCenter::SendNotification(n, "example_channel_id");
}

void CancelReminders() { NotificationCenter::CancelAllNotifications(); }

}  // namespace tb::monetization

namespace tb {

int ListNotifications(const std::string& dataDir) {
    std::string path = dataDir + "/prefs.db";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::printf("No notifications scheduled (no store in %s).\n", dataDir.c_str());
        return 0;
    }
    std::string error;
    // Read only: the game may be playing on this folder, and this listing must not change or hold its store.
    if (!PlayerPrefs::Store().OpenReadOnly(path, error)) {
        std::fprintf(stderr, "topbins: %s\n", error.c_str());
        return 1;
    }
    auto items = NotificationCenter::Scheduled();
    if (items.empty()) {
        std::printf("No notifications scheduled.\n");
        return 0;
    }
    auto now = std::chrono::system_clock::now();
    std::printf("%-4s %-19s %-9s %-20s %s\n", "id", "fires (local time)", "status", "channel", "title: text");
    for (auto& s : items) {
        std::time_t t = std::chrono::system_clock::to_time_t(s.notification.FireTime);
        std::tm tm{};
        localtime_r(&t, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        const char* status = s.notification.FireTime > now ? "scheduled" : "delivered";
        std::printf("%-4d %-19s %-9s %-20s %s: %s\n", s.id, when, status, s.channel.c_str(),
                    s.notification.Title.c_str(), s.notification.Text.c_str());
    }
    return 0;
}

}  // namespace tb
