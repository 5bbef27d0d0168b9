#include "publisher/service_log.hpp"

#include <ctime>

#include "publisher/log_text.hpp"

namespace topbins::publisher {
namespace {

// The client's text in an access log line: printable, and no quote that would end the field.
std::string printable(std::string_view text, std::size_t max) {
  std::string out;
  for (char c : text.substr(0, max)) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string format_day(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd{d};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string format_time(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

void ServiceLog::error(const std::string& line) {
  if (!errors_) return;
  std::lock_guard lock(mutex_);
  std::fprintf(errors_, "%s topbins-publisher: %s\n",
               format_time(std::chrono::system_clock::now()).c_str(), one_line(line).c_str());
  std::fflush(errors_);
}

void ServiceLog::access(const std::string& client, std::string_view method, std::string_view path,
                        int status, std::size_t size, long long us) {
  if (!access_) return;
  std::string line = format_time(std::chrono::system_clock::now()) + " " + client + " \"" +
                     printable(method, 16) + " " + printable(path, 200) + "\" " +
                     std::to_string(status) + " " + std::to_string(size) + " " +
                     (us < 0 ? "-" : std::to_string(us) + "us") + "\n";
  std::lock_guard lock(mutex_);
  std::fputs(line.c_str(), access_);
}

void ServiceLog::flush() {
  if (!access_) return;
  std::lock_guard lock(mutex_);
  std::fflush(access_);
}

}  // namespace topbins::publisher
