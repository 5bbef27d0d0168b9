#include "publisher/service_log.hpp"

#include <ctime>

#include "publisher/log_text.hpp"

namespace topbins::publisher {
namespace {

// The client's text in an access log line, added to `out`: printable, and no quote that would
// end the field.
void append_printable(std::string& out, std::string_view text, std::size_t max) {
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
}

// Writes `value` as `width` digits at `out` (zero-padded; the value fits).
void put_digits(char* out, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DD" at `out` for the years with four digits; false for the others.
bool put_day(char* out, std::chrono::sys_days d) {
  const std::chrono::year_month_day ymd{d};
  const int year = static_cast<int>(ymd.year());
  if (year < 0 || year > 9999) return false;
  put_digits(out, static_cast<unsigned>(year), 4);
  out[4] = '-';
  put_digits(out + 5, static_cast<unsigned>(ymd.month()), 2);
  out[7] = '-';
  put_digits(out + 8, static_cast<unsigned>(ymd.day()), 2);
  return true;
}

}  // namespace

// Both are written digit by digit from the civil calendar rather than with gmtime_r and
// snprintf: every click and every access log line formats a time, and gmtime_r takes a lock
// that all the service's threads share.
std::string format_day(std::chrono::sys_days d) {
  char buf[48];
  if (put_day(buf, d)) return std::string(buf, 10);
  std::chrono::year_month_day ymd{d};
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string format_time(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  if (ms >= 0) {
    const auto day = std::chrono::floor<std::chrono::days>(
        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
    const auto in_day = static_cast<unsigned>(ms - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      day.time_since_epoch())
                                                      .count());
    char buf[24];
    if (put_day(buf, day)) {
      buf[10] = 'T';
      put_digits(buf + 11, in_day / 3600000, 2);
      buf[13] = ':';
      put_digits(buf + 14, in_day / 60000 % 60, 2);
      buf[16] = ':';
      put_digits(buf + 17, in_day / 1000 % 60, 2);
      buf[19] = '.';
      put_digits(buf + 20, in_day % 1000, 3);
      buf[23] = 'Z';
      return std::string(buf, 24);
    }
  }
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
  // Made in a buffer each thread keeps: a line a request, no allocation once it has grown.
  thread_local std::string line;
  line = format_time(std::chrono::system_clock::now());
  line += ' ';
  line += client;
  line += " \"";
  append_printable(line, method, 16);
  line += ' ';
  append_printable(line, path, 200);
  char numbers[64];
  if (us < 0)
    std::snprintf(numbers, sizeof numbers, "\" %d %zu -\n", status, size);
  else
    std::snprintf(numbers, sizeof numbers, "\" %d %zu %lldus\n", status, size, us);
  line += numbers;
  std::lock_guard lock(mutex_);
  std::fputs(line.c_str(), access_);
}

void ServiceLog::flush() {
  if (!access_) return;
  std::lock_guard lock(mutex_);
  std::fflush(access_);
}

}  // namespace topbins::publisher
