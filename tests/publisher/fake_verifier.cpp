// A stand-in for the game's verifier in the service's tests: `fake_verifier verify FILE`. It
// "plays" a run by a rule the tests can compute (100 points for each "down" event) and answers as
// the game's verifier does: "score N" and exit 0 when the claim matches, else "refused: ..." and
// exit 1. A record's "fake" field makes it misbehave: "hang" (writes its pid to "pid_file" and
// sleeps), "spin" (burns CPU), "memory" (takes memory until it fails), "crash", "garble".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "verify") != 0) {
    std::fprintf(stderr, "usage: fake_verifier verify FILE\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  std::stringstream text;
  text << in.rdbuf();
  auto record = nlohmann::json::parse(text.str(), nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    std::printf("refused: not a JSON object\n");
    return 1;
  }
  const std::string fake = record.value("fake", "");
  if (fake == "hang") {
    std::ofstream(record.value("pid_file", "/dev/null")) << getpid() << "\n";
    for (;;) pause();
  }
  if (fake == "spin") {
    volatile unsigned long x = 0;
    for (;;) x = x + 1;
  }
  if (fake == "memory") {
    std::vector<char*> blocks;
    for (;;) {
      char* p = static_cast<char*>(std::malloc(64 << 20));
      if (!p) return 3;
      std::memset(p, 1, 64 << 20);
      blocks.push_back(p);
    }
  }
  if (fake == "crash") std::abort();
  if (fake == "garble") {
    std::printf("hello\n");
    return 0;
  }
  if (record.value("kind", "") != "topbins-daily-run") {
    std::printf("refused: unknown kind\n");
    return 1;
  }
  long long played = 0;
  if (record.contains("events") && record["events"].is_array()) {
    for (const auto& e : record["events"])
      if (e.is_array() && e.size() == 4 && e[1] == "down") played += 100;
  }
  const long long claimed = record.value("score", -1LL);
  if (claimed != played) {
    std::printf("refused: score %lld claimed, %lld played\n", claimed, played);
    return 1;
  }
  std::printf("score %lld\n", played);
  return 0;
}
