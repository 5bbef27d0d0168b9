// Click reports for the deployment test: every report names an application of its own
// (PREFIX0, PREFIX1, ...), so that each one can be found in the database afterwards. Writes one
// line per report, "<identifier> <status> <answer> <milliseconds since start>", status 0 when no
// answer came; the test then checks that every report answered "OK" is stored exactly once.
// Usage: deploy_clicker URL PREFIX COUNT SECONDS THREADS RATE OUT_FILE
//   URL like http://127.0.0.1:8080; at most COUNT reports, for at most SECONDS, RATE per second
//   in all over THREADS kept-alive connections.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: deploy_clicker URL PREFIX COUNT SECONDS THREADS RATE OUT_FILE\n");
    return 2;
  }
  const std::string url = argv[1], prefix = argv[2];
  const long count = std::atol(argv[3]);
  const double seconds = std::atof(argv[4]);
  const int threads = std::atoi(argv[5]);
  const double rate = std::atof(argv[6]);
  std::ofstream out(argv[7]);
  if (count <= 0 || seconds <= 0 || threads <= 0 || rate <= 0 || !out) {
    std::fprintf(stderr, "deploy_clicker: bad arguments\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const auto gap =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(threads / rate));
  std::atomic<long> next{0};
  std::mutex out_mutex;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      httplib::Client client(url);
      client.set_keep_alive(true);
      client.set_connection_timeout(2, 0);
      client.set_read_timeout(5, 0);
      client.set_write_timeout(5, 0);
      auto due = start + gap * t / threads;
      for (;;) {
        std::this_thread::sleep_until(due);
        due += gap;
        if (Clock::now() >= end) break;
        const long i = next.fetch_add(1);
        if (i >= count) break;
        const std::string id = prefix + std::to_string(i);
        auto res = client.Post("/cp/cp_manager.php", "request=ClickUpdate&identifier=" + id,
                               "application/x-www-form-urlencoded");
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        const int status = res ? res->status : 0;
        std::string body = res ? res->body : "-";
        for (char& c : body)
          if (c == ' ' || c == '\n' || c == '\r') c = '_';
        if (body.empty()) body = "-";
        std::lock_guard<std::mutex> lock(out_mutex);
        out << id << ' ' << status << ' ' << body << ' ' << ms << '\n';
      }
    });
  }
  for (auto& th : pool) th.join();
  out.flush();
  return out ? 0 : 1;
}
