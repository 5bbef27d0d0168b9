// Helpers of the publisher service's tests: temporary folders, a private PostgreSQL schema per
// test, plain HTTP over a real socket, and child processes of the real binary.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "publisher/storage.hpp"

namespace topbins::publisher::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// TOPBINS_TEST_PG, or empty when no PostgreSQL server was started for the tests.
std::string postgres_address();
inline constexpr const char* kNoPostgres =
    "no PostgreSQL server for the tests: TOPBINS_TEST_PG is unset (scripts/test-services.sh "
    "starts one and says why when it cannot)";

// A schema of its own in the test database, dropped at the end; address() selects it.
class PgSchema {
 public:
  PgSchema();
  ~PgSchema();
  const std::string& address() const { return address_; }

 private:
  std::string base_, name_, address_;
};

// The `--db` value of a new, empty storage of the given backend ("sqlite" or "postgresql"),
// living as long as the returned holder.
struct DbHolder {
  std::string db_value;
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<PgSchema> schema;
};
DbHolder make_db(const std::string& backend);

struct Reply {
  int status = 0;  // 0 when the request failed
  std::string body;
  std::string content_type;
};
Reply post_form(int port, const std::string& path, const std::string& body);
Reply post_body(int port, const std::string& path, const std::string& body,
                const std::string& content_type);
Reply get(int port, const std::string& path);

// Sends `raw` bytes over a new connection and returns what the server sends back: the first whole
// answer, or with `until_closed` everything until the server closes the connection; at most
// until `wait` passes.
std::string raw_exchange(int port, const std::string& raw, std::chrono::milliseconds wait,
                         bool until_closed = false);

// A child process running the real binary, its output going to files. `before_exec` runs in the
// child just before the binary starts (async-signal-safe calls only: setrlimit, signal, ...).
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, void (*before_exec)() = nullptr);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int pid() const { return pid_; }
  void signal(int sig);
  // The exit status, or nullopt when it has not ended within `wait`.
  std::optional<int> wait_exit(std::chrono::milliseconds wait);
  std::string out() const;
  std::string err() const;
  // The port a `serve` child says it listens on, once it says so within `wait`; 0 if it does not.
  int listening_port(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) const;

 private:
  TempDir dir_;
  int pid_ = -1;
  bool reaped_ = false;
};

// Runs the binary to its end: {exit status, standard output, standard error}.
struct RunResult {
  int status = -1;
  std::string out, err;
};
RunResult run_binary(const std::vector<std::string>& args);

// A real 1x1 PNG picture that carries `tag` in a text chunk, so that pictures differ.
std::string tiny_png(const std::string& tag);

// A real 8-bit RGB PNG of one colour, `width` x `height` pixels. Its rows are packed one by one
// (the packer is reset after each row), so every row after the first is the same bytes and even
// 16000 x 16000 pixels (about 1.2 MB) is made in no time.
std::string one_colour_png(std::uint32_t width, std::uint32_t height);

// The resident memory of this process in bytes (from /proc).
std::size_t resident_bytes();

std::string binary_path();
fs::path sample_assets();
std::string read_file(const fs::path& p);

// Polls `ok` every 10 ms until it holds or `wait` passes.
template <class F>
bool eventually(F ok, std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
  auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ok();
}

}  // namespace topbins::publisher::test
