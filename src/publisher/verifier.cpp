/*
 * Checks records by running an external program on each one and turning its exit status and first
 * output line into a Verdict. VerifierPool queues jobs under a mutex, and its worker threads pass
 * them to verify_record, which writes the record to a temporary file, forks a child with CPU,
 * memory and wall-clock limits, and reads its answer through a pipe. The pool's cancel flag
 * reaches running children too, so stop does not wait for their time limit. An accepted job gets
 * its callback either from a worker or, if still queued at the stop, from the thread that called
 * stop.
 */
#include "publisher/verifier.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "publisher/log_text.hpp"

namespace topbins::publisher {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The child's exit status when exec fails, and when its limits cannot be set (a system call
// filter that refuses setrlimit): it never runs without them.
constexpr int kExecFailed = 127;
constexpr int kLimitsFailed = 126;
// The longest wait in one turn of the loop in verify_record, so a cancel is noticed about this
// soon.
constexpr auto kPollSlice = std::chrono::milliseconds(50);

// Folders usually have the execute bit as well, so access alone would accept one. Errors count as
// no.
bool executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// write may take only part of the data, so it goes on from `done`. A return of 0 is a failure,
// which keeps the loop from spinning.
bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* program, char* const argv[], char* const envp[],
                             int out_fd, rlim_t cpu, rlim_t memory) {
  ::setpgid(0, 0);  // its own group: a kill reaches whatever it starts
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 2);
  }
  ::dup2(out_fd, 1);
  ::close_range(3, ~0U, 0);  // no socket or database connection of the service goes along
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);  // the service blocks its stop signals
  // Ignored signals stay ignored across exec. With SIGXCPU ignored, the soft CPU limit below would
  // not end the child.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXCPU}) ::signal(sig, SIG_DFL);
  rlimit r{};
  r.rlim_cur = cpu;
  r.rlim_max = cpu + 1;  // SIGXCPU at the limit, SIGKILL a second later
  bool limited = ::setrlimit(RLIMIT_CPU, &r) == 0;
#ifndef TOPBINS_ADDRESS_SANITIZER
  r.rlim_cur = r.rlim_max = memory;
  // setrlimit stands before the && so that it is called even when an earlier limit failed.
  limited = ::setrlimit(RLIMIT_AS, &r) == 0 && limited;
#else
  (void)memory;
#endif
  // SIGXCPU dumps core by default; a zero limit keeps that off the disk.
  r.rlim_cur = r.rlim_max = 0;
  limited = ::setrlimit(RLIMIT_CORE, &r) == 0 && limited;
  if (!limited) ::_exit(kLimitsFailed);
  ::execve(program, argv, envp);
  ::_exit(kExecFailed);
}

// "score N" -> N.
bool parse_score(const std::string& line, std::int64_t& score) {
  // One to 18 digits, so the value stays below 10^18 and cannot overflow int64. "score 42" gives
  // 4, then 42; `score` is left alone on failure.
  if (line.rfind("score ", 0) != 0 || line.size() == 6 || line.size() > 6 + 18) return false;
  std::int64_t v = 0;
  for (std::size_t i = 6; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    v = v * 10 + (line[i] - '0');
  }
  score = v;
  return true;
}

// A duel half-turn's answer: "goal" or "no goal", maybe followed by " area NAME".
bool is_outcome(const std::string& line) {
  // The space after the word matters: "goal area left" passes, "goals" does not.
  for (const std::string word : {"goal", "no goal"})
    if (line == word || line.rfind(word + " ", 0) == 0) return true;
  return false;
}

}  // namespace

// A given name is returned unchecked. Otherwise the folder of the running binary goes before PATH,
// and an empty result means none was found.
std::string find_verifier(const std::string& given) {
  if (!given.empty()) return given;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "topbins";
    if (executable(beside)) return beside.string();
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // Ends by stepping past the size: for "/a:/b" (5 characters) start is 0, 3, then 6. Empty
  // entries, which a shell takes as the current folder, are skipped.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path dir = dirs.substr(start, end - start);
    if (!dir.empty() && executable(dir / "topbins")) return (dir / "topbins").string();
    start = end + 1;
  }
  return {};
}

Verdict verify_record(const VerifierConfig& config, const std::string& temp_folder,
                      Verification what, const std::string& record,
                      const std::atomic<bool>* cancel) {
  // The wall-clock limit counts from here, so writing the record and forking use it up too.
  const auto started = Clock::now();
  Verdict v;
  auto finish = [&](Verdict::Kind kind, std::string reason) {
    v.kind = kind;
    v.reason = std::move(reason);
    v.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return v;
  };
  if (config.program.empty()) return finish(Verdict::Unavailable, "no verifier configured");

  // The record, in a file only this user can read.
  std::string file = temp_folder + "/run-XXXXXX";
  // mkostemp replaces the X's in `file` itself, so the child's argument and the unlink below use
  // the real name.
  int fd = ::mkostemp(file.data(), O_CLOEXEC);
  if (fd < 0)
    return finish(Verdict::Unavailable, std::string("temp file: ") + std::strerror(errno));
  // Removes the file on every return below. The child leaves by exec or _exit, which run no
  // destructors, so it never deletes the file.
  struct Remove {
    const std::string& f;
    ~Remove() { ::unlink(f.c_str()); }
  } remove{file};
  const bool written = write_all(fd, record);
  ::close(fd);
  if (!written) return finish(Verdict::Unavailable, "temp file: cannot write the record");

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return finish(Verdict::Unavailable, std::string("pipe: ") + std::strerror(errno));

  // Everything the child needs is made before the fork.
  std::string program = config.program;
  std::string verb = what == Verification::DailyRun ? "verify" : "verify-duel";
  char* argv[] = {program.data(), verb.data(), file.data(), nullptr};
  std::string env_path = "PATH=/usr/local/bin:/usr/bin:/bin";
  std::string env_lang = "LC_ALL=C";
  char* envp[] = {env_path.data(), env_lang.data(), nullptr};
  const rlim_t cpu = static_cast<rlim_t>(config.cpu_seconds);
  // Megabytes to bytes: 512 becomes 536870912.
  const rlim_t memory = static_cast<rlim_t>(config.memory_mb) << 20;

  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return finish(Verdict::Unavailable, std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) exec_child(program.c_str(), argv, envp, pipe_fds[1], cpu, memory);
  ::setpgid(pid, pid);  // also here, so that the kill below never misses the group
  ::close(pipe_fds[1]);

  const auto deadline = started + std::chrono::milliseconds(config.wall_ms);
  std::string out;
  bool timed_out = false, cancelled = false, eof = false;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (cancel && *cancel) {
      cancelled = true;
      break;
    }
    auto now = Clock::now();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    auto slice = std::min<Clock::duration>(kPollSlice, deadline - now);
    // The cast rounds down, so 0.4 ms left would become a poll of 0 ms and a busy loop; one more
    // makes it 1.
    int ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1;
    // After the end of output poll would return at once each time, so the loop sleeps briefly
    // between waitpid calls instead.
    if (!eof) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      int n = ::poll(&p, 1, ms);
      if (n > 0) {
        char buf[1024];
        ssize_t got = ::read(pipe_fds[0], buf, sizeof buf);
        if (got > 0) {
          // Output past max_output is read but dropped, so a talkative child does not block on a
          // full pipe. With a limit of 4096 and 4000 held, 96 of 1024 bytes are kept; the inner
          // min stops the unsigned subtraction from wrapping.
          std::size_t keep = std::min(static_cast<std::size_t>(got),
                                      config.max_output - std::min(config.max_output, out.size()));
          out.append(buf, keep);
        } else if (got == 0 || errno != EINTR) {
          eof = true;
        }
      }
    } else {
      std::this_thread::sleep_for(std::min<Clock::duration>(slice, std::chrono::milliseconds(5)));
    }
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) reaped = true;
  }
  // Cancelled or out of time: the child is killed, then waited for without WNOHANG so that no
  // zombie stays.
  if (!reaped) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  } else {
    ::kill(-pid, SIGKILL);  // anything it left behind in its group
  }
  ::close(pipe_fds[0]);

  // These two come before the signal test: the kill above also shows as SIGKILL and would be
  // reported as CPU time.
  if (cancelled) return finish(Verdict::Unavailable, "the service stops");
  if (timed_out)
    return finish(Verdict::OverLimit,
                  "killed at its " + std::to_string(config.wall_ms) + " ms time limit");
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGKILL)
      return finish(Verdict::OverLimit, "over its " + std::to_string(config.cpu_seconds) +
                                            " s CPU time (signal " + std::to_string(sig) + ")");
    return finish(Verdict::Failed, "ended by signal " + std::to_string(sig));
  }
  const int code = WEXITSTATUS(status);
  std::string line = out.substr(0, out.find('\n'));
  if (code == kExecFailed) return finish(Verdict::Unavailable, "cannot run " + config.program);
  // exec_child prints nothing before this exit, so a 126 with a line came from the program itself.
  if (code == kLimitsFailed && line.empty())
    return finish(Verdict::Unavailable, "its CPU and memory limits could not be set");
  const bool answered =
      what == Verification::DailyRun ? parse_score(line, v.score) : is_outcome(line);
  // Status and text must agree: 0 with a well-formed answer, or 1 with "refused: ". Any other pair
  // is Failed, not a refusal.
  if (code == 0 && answered) return finish(Verdict::Accepted, line);
  if (code == 1 && line.rfind("refused: ", 0) == 0) return finish(Verdict::Refused, line);
  return finish(Verdict::Failed, "exit " + std::to_string(code) + ", said \"" + quote(line) + "\"");
}

VerifierPool::VerifierPool(VerifierConfig config, ServiceLog& log)
    : config_(std::move(config)), log_(log) {
  // hardware_concurrency may return 0 when it cannot tell, hence at least one thread.
  if (config_.concurrency <= 0)
    config_.concurrency = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "topbins-verify-XXXXXX").string();
  if (ec) pattern = "/tmp/topbins-verify-XXXXXX";
  if (!::mkdtemp(pattern.data()))  // mode 0700
    throw std::runtime_error("cannot make a temporary folder for the verifier: " +
                             std::string(std::strerror(errno)));
  temp_folder_ = pattern;
}

// The workers are joined before the folder goes, since their children read records from it.
VerifierPool::~VerifierPool() {
  stop();
  std::error_code ec;
  fs::remove_all(temp_folder_, ec);
}

// Does nothing when already started or once stopped; a stopped pool cannot start again. Jobs
// submitted earlier wait in the queue.
void VerifierPool::start() {
  std::lock_guard lock(mutex_);
  if (!threads_.empty() || stopping_) return;
  for (int i = 0; i < config_.concurrency; ++i) threads_.emplace_back([this] { work(); });
}

// The queue is swapped out under the lock and its callbacks run without it, so one may call
// submit, which then returns false. Joins the workers, so it must not be called from a callback on
// a worker thread.
void VerifierPool::stop() {
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    cancel_ = true;
    left.swap(waiting_);
  }
  ready_.notify_all();
  for (auto& job : left) {
    Verdict v;
    v.kind = Verdict::Unavailable;
    v.reason = "the service stops";
    job.done(std::move(v));
  }
  for (auto& t : threads_) t.join();
  threads_.clear();
}

// False when stopping or when the queue is full; `done` is then never called. Jobs already running
// do not count towards the limit.
bool VerifierPool::submit(Verification what, std::string record, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || waiting_.size() >= config_.queue) return false;
    waiting_.push_back({what, std::move(record), std::move(done)});
  }
  ready_.notify_one();
  return true;
}

void VerifierPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      // Tested before the queue, so a stop wins over waiting jobs; stop answers those itself.
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Verdict v = verify_record(config_, temp_folder_, job.what, job.record, &cancel_);
    // Runs with no lock held. An exception leaving the callback would end the process.
    job.done(std::move(v));
  }
}

}  // namespace topbins::publisher
