// The service's two logs, shared by the server, the handlers and the catalog cache: the access
// log (one line a request) and the error log (one timestamped line a warning, never more than one
// line whatever it quotes). Both may be off (a null file).
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace topbins::publisher {

// UTC times as the logs and the storage write them: "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string format_day(std::chrono::sys_days d);
std::string format_time(std::chrono::system_clock::time_point t);

class ServiceLog {
 public:
  ServiceLog(std::FILE* access, std::FILE* errors) : access_(access), errors_(errors) {}

  void error(const std::string& line);
  // `us` < 0: no time to tell (an answer refused before a request began).
  void access(const std::string& client, std::string_view method, std::string_view path, int status,
              std::size_t size, long long us);
  // Writes out the access log's buffered lines.
  void flush();

 private:
  std::FILE* access_;
  std::FILE* errors_;
  std::mutex mutex_;
};

}  // namespace topbins::publisher
