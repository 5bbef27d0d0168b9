/*
 * Starts and talks to servers over loopback using plain POSIX calls. A caller picks a port, passes
 * it to a server started as a Process, then polls with ends_with_reply, which repeats http until
 * the expected ending arrives. Process keeps the child's pid until wait or stop has reaped it, and
 * -1 afterwards.
 */
#include "BenchServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace topbins::publisher::bench {

namespace fs = std::filesystem;

std::string find_program(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The system folders come after PATH, so a match on PATH wins.
  std::stringstream dirs(path + ":/usr/sbin:/sbin:/usr/local/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0)
      return (fs::path(dir) / name).string();
  return "";
}

int free_port(int first) {
  // One counter serves all calls: with `first` 9000 they return 9000, then 9001.
  static int next = 0;
  if (first > 0) return first + next++;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reads its choice back.
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::string http(int port, const std::string& request, std::chrono::seconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    timeval tv{static_cast<time_t>(timeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Ends when the peer closes (0) or on an error (-1), which includes the receive timeout. That
    // timeout limits each wait for bytes, not the whole exchange.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
      got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

bool ends_with_reply(int port, const std::string& request, const std::string& want) {
  for (int i = 0; i < 500; ++i) {
    auto reply = http(port, request);
    // The size test comes first because the subtraction below would wrap around on a shorter
    // reply.
    if (reply.size() >= want.size() &&
        reply.compare(reply.size() - want.size(), want.size(), want) == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Process::Process(const std::vector<std::string>& args, const fs::path& log,
                 const std::vector<int>& cpus) {
  // execv takes non-const pointers, so argv points into this copy, which must stay unchanged until
  // the fork.
  std::vector<std::string> a = args;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::setpgid(0, 0);
    // The core mask survives execv, so the program starts already confined to it.
    if (!cpus.empty()) ::sched_setaffinity(0, sizeof set, &set);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

void Process::wait() {
  if (pid_ <= 0) return;
  while (::waitpid(pid_, nullptr, 0) != pid_ && errno == EINTR) {}
  // Makes a later stop, including the destructor's, return without signalling a pid the system may
  // have reused.
  pid_ = -1;
}

void Process::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // 500 polls 10 ms apart give the 5 s; WNOHANG returns 0 while the child still runs.
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace topbins::publisher::bench
