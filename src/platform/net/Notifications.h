#pragma once
// The local-notification facility: channels, scheduled notifications with their fire time, their status
// and cancelling. Its schedule lives in the game's store (key "Notifications"), so it survives the run; what
// a device would show at the fire time is only listed (`topbins notifications`).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Trace.h"

namespace tb {

enum class Importance { None = 0, Low = 2, Default = 3, High = 4 };
enum class LockScreenVisibility { Secret = -1, Private = 0, Public = 1 };
enum class NotificationStatus { Unavailable = -1, Unknown = 0, Scheduled = 1, Delivered = 2 };
const char* NotificationStatusName(NotificationStatus s);

struct NotificationChannel {
    std::string Id, Name, Description;
    Importance importance = Importance::Default;
    bool CanBypassDnd = false, CanShowBadge = false, EnableLights = false, EnableVibration = false;
    std::vector<long> VibrationPattern;
    LockScreenVisibility lockScreenVisibility = LockScreenVisibility::Private;
    bool operator==(const NotificationChannel&) const = default;
};

struct Notification {
    std::string Title, Text, SmallIcon, LargeIcon;
    std::chrono::system_clock::time_point FireTime{};
    bool ShowTimestamp = false;
    // Zero values: no style, number, auto-cancel, group, repeat interval, colour or custom time stamp.
    int Style = 0, Number = 0;
    bool ShouldAutoCancel = false;
    std::string Group;
    long RepeatIntervalSeconds = 0;
};

struct ScheduledNotification {
    int id = 0;
    std::string channel;
    Notification notification;
};

class NotificationCenter {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // The facility's clock (tests replace it); the default is the system clock.
    static inline Clock clock;
    static std::chrono::system_clock::time_point Now();
    // Whether the facility can tell the status of a notification (a device that cannot says Unknown).
    static inline bool reportsStatus = true;

    static void RegisterNotificationChannel(const NotificationChannel& channel);
    static int SendNotification(const Notification& n, const std::string& channelId);
    static NotificationStatus CheckScheduleStatus(int id);
    static void CancelAllNotifications();

    static std::vector<ScheduledNotification> Scheduled();
    static std::vector<NotificationChannel> Channels();
    static int ChannelRegistrations();  // registrations in this run

    // The schedule as stored, and back (used by the listing of another process).
    static Json ToJson(const std::vector<ScheduledNotification>& items);
    static std::vector<ScheduledNotification> FromJson(const Json& j);
};

}  // namespace tb
