// The header-only libraries of the prefix (nlohmann-json, GLM, CLI11, fmt, stb) compile for the
// browser and give their plain results; in a file of its own, so it compiles beside the rest.
#include "Report.h"

#include <CLI/CLI.hpp>
#define FMT_HEADER_ONLY
#include <fmt/format.h>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>

void checkHeaders() {
  auto json = nlohmann::json::parse(R"({"level": 1, "coins": [3, 4]})");
  glm::vec3 v = glm::normalize(glm::vec3(3, 0, 4));
  CLI::App app{"check"};
  int level = 0;
  app.add_option("--level", level);
  const char* argv[] = {"check", "--level", "6"};
  app.parse(3, argv);
  std::string shortest = fmt::format("{}", 0.1f);
  int w = 0, h = 0, n = 0;
  const unsigned char notAnImage[4] = {1, 2, 3, 4};
  bool rejected = stbi_load_from_memory(notAnImage, 4, &w, &h, &n, 4) == nullptr;
  bool ok = json["coins"][1] == 4 && std::fabs(v.z - 0.8f) < 1e-6f && level == 6 &&
            shortest == "0.1" && rejected;
  report("headers", ok,
         fmt::format("json={} glm={} cli={} fmt={} stb={}", json.dump(), v.z, level, shortest,
                     rejected));
}
