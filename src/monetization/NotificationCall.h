#pragma once
// Reminder notifications: one notification scheduled on the game's channel, and the listing of the
// schedule for `topbins notifications`.
#include <string>

namespace tb::monetization {

// Registers the channel, schedules Heading/TagLine `Duration` days from now; when the facility reports it
// scheduled, cancels everything and schedules it again (so only the last reminder of a start stays).
void ScheduleNotification(const std::string& Heading, const std::string& TagLine, int Duration);

}  // namespace tb::monetization

namespace tb {
// Prints the notifications kept in the store of `dataDir`; returns the exit status.
int ListNotifications(const std::string& dataDir);
}  // namespace tb
