// A stand-in for the game's verifier in the service's tests: `fake_verifier verify FILE`. It
// "plays" a run by a rule the tests can compute (100 points for each "down" event) and answers as
// the game's verifier does: "score N" and exit 0 when the claim matches, else "refused: ..." and
// exit 1. A record's "fake" field makes it misbehave: "hang" (writes its pid to "pid_file" and
// sleeps), "spin" (burns CPU), "memory" (takes memory until it fails), "crash", "garble".
// `fake_verifier verify-duel FILE` decides a duel half-turn by a rule the tests can compute: the
// ball is struck at the shot's "up" event and goes to the side of the goal (left or right of the
// middle of "size") where that event is; the keeper saves when he holds that way from the strike
// on. A shot without a "down" then an "up" within 900 frames is refused, and so are keys that are
// not [frame, "left"|"right"|"none"] and a simulation other than "topbins-sim-1".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

int refuse(const char* why) {
  std::printf("refused: %s\n", why);
  return 1;
}

int verify_duel(const nlohmann::json& half) {
  if (!half.is_object() || half.value("kind", "") != "topbins-duel-half")
    return refuse("not a duel half-turn");
  if (half.value("sim", "") != "topbins-sim-1") return refuse("another simulation version");
  const auto& shot = half["shot"];
  const auto& keep = half["keep"];
  if (!shot.is_object() || !shot["events"].is_array() || !shot["size"].is_array() ||
      shot["size"].size() != 2 || !shot["size"][0].is_number())
    return refuse("malformed shot");
  long long down = -1, strike = -1;
  double x = 0;
  for (const auto& e : shot["events"]) {
    if (!e.is_array() || e.size() != 4 || !e[0].is_number_integer() || !e[1].is_string() ||
        !e[2].is_number())
      return refuse("malformed shot event");
    const long long frame = e[0];
    if (frame < 0 || frame >= 900) return refuse("shot event past 900 frames");
    if (e[1] == "down" && down < 0) down = frame;
    if (e[1] == "up" && down >= 0 && strike < 0) {
      strike = frame;
      x = e[2];
    }
  }
  if (strike < 0) return refuse("the shot is never struck");
  const std::string side = x < shot["size"][0].get<double>() / 2 ? "left" : "right";
  if (!keep.is_object() || !keep["keys"].is_array()) return refuse("malformed keep");
  std::string held = "none";
  for (const auto& k : keep["keys"]) {
    if (!k.is_array() || k.size() != 2 || !k[0].is_number_integer() || !k[1].is_string() ||
        (k[1] != "left" && k[1] != "right" && k[1] != "none") || k[0] < 0 || k[0] >= 900)
      return refuse("malformed keep key");
    if (k[0] <= strike) held = k[1];  // the last key before the strike is what he holds then
    else if (k[1] == side) held = side;
  }
  if (held == side) std::printf("no goal\n");
  else std::printf("goal area %s\n", side.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool duel = argc == 3 && std::strcmp(argv[1], "verify-duel") == 0;
  if (argc != 3 || (!duel && std::strcmp(argv[1], "verify") != 0)) {
    std::fprintf(stderr, "usage: fake_verifier verify|verify-duel FILE\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  std::stringstream text;
  text << in.rdbuf();
  auto record = nlohmann::json::parse(text.str(), nullptr, false);
  if (duel) return verify_duel(record);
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
