// The daily runs' verification: the game's own verifier (`VERIFIER verify FILE`) plays a run
// record again in a child process of its own, the record in a private temporary file. The child
// has CPU-time and address-space limits and a wall-clock deadline after which it is killed with
// everything it started, so a record that crashes or hangs the verifier costs a bounded slice of
// one core and nothing else. One pool serves the daily runs and the duels' half-turns alike: a
// fixed number of verifications of either kind run at once, a bounded queue holds the ones
// waiting, and a submission past it is turned away at once.
#pragma once

// A build with AddressSanitizer: its programs reserve terabytes of address space for their shadow
// memory at start, so a verifier of such a build cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define TOPBINS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOPBINS_ADDRESS_SANITIZER 1
#endif
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "publisher/service_log.hpp"

namespace topbins::publisher {

struct VerifierConfig {
  std::string program;            // the game's binary; empty: `topbins` beside this one or on PATH
  int concurrency = 0;            // verifications at once; 0: one per core
  std::size_t queue = 32;         // verifications waiting at most
  int cpu_seconds = 10;           // CPU time of one verification
  std::size_t memory_mb = 512;    // address space of one verification
  int wall_ms = 20000;            // a verification still running after this is killed
  std::size_t max_output = 4096;  // bytes of the verifier's output read
};

// What a record is: a daily run (`VERIFIER verify FILE` answers "score N") or a duel's half-turn
// (`VERIFIER verify-duel FILE` answers "goal ..." or "no goal ...").
enum class Verification { DailyRun, DuelHalf };

struct Verdict {
  enum Kind {
    Accepted,     // exit 0 with "score N" (a half-turn: "goal..." or "no goal..."; `reason` is it)
    Refused,      // exit 1 with "refused: ..."; `reason` is that line
    OverLimit,    // killed at its time limit or over its CPU time
    Failed,       // crashed, or answered something else
    Unavailable,  // could not be started, or the service stops
  };
  Kind kind = Failed;
  std::int64_t score = 0;
  std::string reason;
  double seconds = 0;  // wall-clock time it took
};

// The verifier named by a `--verifier` value: the value itself when given, else `topbins` in the
// folder of the running binary, else `topbins` on PATH; empty when none is found.
std::string find_verifier(const std::string& given);

// One verification, on the calling thread; `cancel` turning true kills the child (Unavailable).
Verdict verify_record(const VerifierConfig& config, const std::string& temp_folder,
                      Verification what, const std::string& record,
                      const std::atomic<bool>* cancel = nullptr);

class VerifierPool {
 public:
  using Done = std::function<void(Verdict)>;

  // Makes a private temporary folder for the records (removed by the destructor).
  VerifierPool(VerifierConfig config, ServiceLog& log);
  ~VerifierPool();
  VerifierPool(const VerifierPool&) = delete;
  VerifierPool& operator=(const VerifierPool&) = delete;

  void start();
  // Takes no more runs: the waiting ones are done with Unavailable, the running ones killed.
  void stop();

  // Queues `record`; `done` is called on a verification thread with the verdict. False when the
  // queue is full or the pool stopped (`done` is then not called).
  bool submit(Verification what, std::string record, Done done);

  const VerifierConfig& config() const { return config_; }

 private:
  struct Job {
    Verification what = Verification::DailyRun;
    std::string record;
    Done done;
  };
  void work();

  VerifierConfig config_;
  ServiceLog& log_;
  std::string temp_folder_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> waiting_;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
  std::vector<std::thread> threads_;
};

}  // namespace topbins::publisher
