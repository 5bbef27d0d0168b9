/*
 * Keeps the notification schedule as one JSON object in the player's store, holding the items and
 * the next id. Sending and cancelling load that object, change it and write it back whole, and
 * status queries read it afresh. Channels and their registration count live only in memory and
 * start empty in each run. Nothing here displays a notification: its status comes from comparing
 * the fire time with Now().
 */
#include "platform/net/Notifications.h"

#include "platform/store/Store.h"

namespace tb {

namespace {
const char* kKey = "Notifications";
struct RunState {
    std::vector<NotificationChannel> channels;
    int registrations = 0;
};
RunState& Run() {
    static RunState s;
    return s;
}

// Fractions of a second are dropped, so a fire time of 10.9 s is stored and read back as 10 s.
long long Seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

Json Load() {
    std::string text = PlayerPrefs::Store().GetString(kKey, "");
    if (text.empty()) return Json::object();
    // With exceptions turned off, unreadable text parses to a discarded value. That is not an
    // object, so the schedule starts empty instead of throwing.
    Json j = Json::parse(text, nullptr, false);
    return j.is_object() ? j : Json::object();
}
void Store(const Json& j) {
    // Invalid UTF-8 in a title or text is written as the replacement character; the default
    // handler would throw.
    PlayerPrefs::Store().SetString(kKey, j.dump(-1, ' ', false, Json::error_handler_t::replace));
}
}  // namespace

const char* NotificationStatusName(NotificationStatus s) {
    switch (s) {
        case NotificationStatus::Unavailable: return "Unavailable";
        case NotificationStatus::Unknown: return "Unknown";
        case NotificationStatus::Scheduled: return "Scheduled";
        case NotificationStatus::Delivered: return "Delivered";
    }
    return "Unknown";
}

std::chrono::system_clock::time_point NotificationCenter::Now() {
    return clock ? clock() : std::chrono::system_clock::now();
}

void NotificationCenter::RegisterNotificationChannel(const NotificationChannel& c) {
    auto& run = Run();
    run.registrations++;
    // A known Id is overwritten in place and keeps its position. Registering one channel twice
    // leaves one channel but counts two registrations.
    for (auto& existing : run.channels)
        if (existing.Id == c.Id) {
            existing = c;
            return;
        }
    run.channels.push_back(c);
}

Json NotificationCenter::ToJson(const std::vector<ScheduledNotification>& items) {
    Json arr = Json::array();
    // Style, Number, ShouldAutoCancel, Group and RepeatIntervalSeconds are not stored, so they
    // come back with their defaults.
    for (auto& s : items)
        arr.push_back({{"id", s.id},
                       {"channel", s.channel},
                       {"title", s.notification.Title},
                       {"text", s.notification.Text},
                       {"smallIcon", s.notification.SmallIcon},
                       {"largeIcon", s.notification.LargeIcon},
                       {"fireTime", Seconds(s.notification.FireTime)},
                       {"showTimestamp", s.notification.ShowTimestamp}});
    return arr;
}

std::vector<ScheduledNotification> NotificationCenter::FromJson(const Json& j) {
    std::vector<ScheduledNotification> out;
    // The contains test must come first, because indexing a const object by a missing key is
    // undefined.
    if (!j.is_object() || !j.contains("items") || !j["items"].is_array()) return out;
    for (auto& e : j["items"]) {
        if (!e.is_object()) continue;
        ScheduledNotification s;
        s.id = e.value("id", 0);
        s.channel = e.value("channel", "");
        s.notification.Title = e.value("title", "");
        s.notification.Text = e.value("text", "");
        s.notification.SmallIcon = e.value("smallIcon", "");
        s.notification.LargeIcon = e.value("largeIcon", "");
        s.notification.FireTime = std::chrono::system_clock::time_point(std::chrono::seconds(e.value("fireTime", 0LL)));
        s.notification.ShowTimestamp = e.value("showTimestamp", false);
        out.push_back(std::move(s));
    }
    return out;
}

int NotificationCenter::SendNotification(const Notification& n, const std::string& channelId) {
    Json j = Load();
    // Ids start at 1 and are not reused after a cancel, which leaves nextId alone: after sends 1,
    // 2 and 3 and a cancel, the next id is 4.
    int id = j.value("nextId", 1);
    auto items = FromJson(j);
    items.push_back({id, channelId, n});
    j["nextId"] = id + 1;
    j["items"] = ToJson(items);
    Store(j);
    if (Trace::Active())
        Trace::Emit("notification",
                    {{"action", "scheduled"}, {"id", id}, {"title", n.Title}, {"fire", Seconds(n.FireTime)}});
    return id;
}

NotificationStatus NotificationCenter::CheckScheduleStatus(int id) {
    if (!reportsStatus) return NotificationStatus::Unknown;
    // A fire time equal to now already counts as Delivered. An id that is not in the schedule,
    // such as a cancelled one, gives Unknown.
    for (auto& s : FromJson(Load()))
        if (s.id == id)
            return s.notification.FireTime > Now() ? NotificationStatus::Scheduled : NotificationStatus::Delivered;
    return NotificationStatus::Unknown;
}

void NotificationCenter::CancelAllNotifications() {
    Json j = Load();
    j["items"] = Json::array();
    Store(j);
    if (Trace::Active()) Trace::Emit("notification", {{"action", "cancel_all"}});
}

// Items whose fire time has passed are listed too, since they stay stored until
// CancelAllNotifications.
std::vector<ScheduledNotification> NotificationCenter::Scheduled() { return FromJson(Load()); }
std::vector<NotificationChannel> NotificationCenter::Channels() { return Run().channels; }
int NotificationCenter::ChannelRegistrations() { return Run().registrations; }

}  // namespace tb
