#pragma once
// Date-time texts in the store. Written as ISO-8601 UTC ("2025-03-14T09:26:53Z"), which reads the same in
// every language; read leniently, so that texts written by older versions in the device's local format
// ("3/14/2025 9:26:53 AM", "14/03/2025 09:26:53", "14.03.2025 09:26:53", "2025/03/14 9:26:53") still count.
#include <chrono>
#include <optional>
#include <string>

namespace tb::shell {

using Clock = std::chrono::system_clock;

std::string FormatUtc(Clock::time_point t);
// The point in time a stored text names, or nothing when it cannot be read. Texts without a zone are local time.
std::optional<Clock::time_point> ParseDateTime(const std::string& text);

}  // namespace tb::shell
