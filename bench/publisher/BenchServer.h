// What the publisher's benches share to start and talk to their servers (the service, nginx) and
// load generators: a port, one HTTP exchange on loopback, a program found on PATH, and a child
// process with its output in a log file, on given cores, stopped with everything it started.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace topbins::publisher::bench {

// The program `name` on PATH or in the system folders (nginx lives in /usr/sbin); empty if none.
std::string find_program(const std::string& name);

// A port for a server: with `first` > 0, `first` and then the next one at each call (so that a
// run's servers stay in a range given to it); else one the system has free now.
int free_port(int first = 0);

// One HTTP exchange on loopback: the whole reply (the request says "Connection: close"), or
// empty. A reply still coming after `timeout` is cut there.
std::string http(int port, const std::string& request,
                 std::chrono::seconds timeout = std::chrono::seconds(2));

// Sends `request` every 20 ms, for up to 10 s, until the reply ends with `want`.
bool ends_with_reply(int port, const std::string& request, const std::string& want);

class Process {
 public:
  // Runs `args` (the program first) with its output appended to `log` and no input, in a process
  // group of its own; `cpus`: the cores it may run on (empty: any).
  Process(const std::vector<std::string>& args, const std::filesystem::path& log,
          const std::vector<int>& cpus = {});
  ~Process() { stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int pid() const { return pid_; }
  // Waits for its end.
  void wait();
  // SIGTERM, and after 5 s SIGKILL to its whole group.
  void stop();

 private:
  int pid_ = -1;
};

}  // namespace topbins::publisher::bench
