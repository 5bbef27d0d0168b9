#pragma once
// Reminder notifications: one notification scheduled on the game's channel, and the listing of the
// schedule for `topbins notifications`.
#include <chrono>
#include <string>

namespace tb::monetization {

// The same local time of day `days` calendar days after `from`, in the process's time zone: across a
// daylight-saving change the span is an hour shorter or longer than 24 h a day. A time of day that the later
// date skips (the hour the clocks jump) comes out as the moment the clocks show after the jump.
std::chrono::system_clock::time_point LocalTimeDaysLater(std::chrono::system_clock::time_point from, int days);

// Registers the channel and schedules Heading/TagLine at this local time `Duration` days later. It cancels
// nothing, so the four calls of a start leave four reminders.
void ScheduleNotification(const std::string& Heading, const std::string& TagLine, int Duration);

// Cancels every reminder of the game, scheduled or shown: a start replaces those of the start before.
void CancelReminders();

}  // namespace tb::monetization

namespace tb {
// Prints the notifications kept in the store of `dataDir`; returns the exit status.
int ListNotifications(const std::string& dataDir);
}  // namespace tb
