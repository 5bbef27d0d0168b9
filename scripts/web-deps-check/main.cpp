// Proves the web build's libraries work in a browser: each step prints "web-deps-check: <step> OK"
// or "web-deps-check: <step> FAILED: <why>", and the last line is "web-deps-check: done <n> failed"
// once the WAV has played (or 5 s have passed).
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <GLES3/gl3.h>
#include <btBulletDynamicsCommon.h>
#include <emscripten.h>
#include <sqlite3.h>

// The prefix has fmt's headers only.
#define FMT_HEADER_ONLY
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Report.h"

namespace {
int failures = 0;
}  // namespace

void report(const char* step, bool ok, const std::string& why) {
  if (ok) {
    std::printf("web-deps-check: %s OK\n", step);
  } else {
    ++failures;
    std::printf("web-deps-check: %s FAILED: %s\n", step, why.c_str());
  }
}

namespace {

// A WebGL 2 context through SDL, cleared to a colour that is read back.
void checkGl(SDL_Window*& window, SDL_GLContext& context) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  window = SDL_CreateWindow("check", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                            SDL_WINDOW_OPENGL);
  if (!window) return report("gles3", false, SDL_GetError());
  context = SDL_GL_CreateContext(window);
  if (!context) return report("gles3", false, SDL_GetError());
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version || !std::strstr(version, "OpenGL ES 3.0"))
    return report("gles3", false, version ? version : "no version");
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::uint8_t pixel[4] = {};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  bool green = pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0;
  report("gles3", green && glGetError() == GL_NO_ERROR,
         fmt::format("{} read back {},{},{}", version, pixel[0], pixel[1], pixel[2]));
}

void checkTtf() {
  if (TTF_Init() != 0) return report("ttf", false, TTF_GetError());
  TTF_Font* font = TTF_OpenFont("/assets/fonts/DejaVuSans.ttf", 32);
  if (!font) return report("ttf", false, TTF_GetError());
  SDL_Surface* text = TTF_RenderUTF8_Blended(font, "TopBins", SDL_Color{255, 255, 255, 255});
  bool ok = text && text->w > 64 && text->h >= 32;
  // Some pixel of the rendered word must be covered.
  bool covered = false;
  if (ok && SDL_LockSurface(text) == 0) {
    for (int y = 0; y < text->h && !covered; ++y) {
      auto* row = static_cast<std::uint32_t*>(text->pixels) + y * (text->pitch / 4);
      for (int x = 0; x < text->w && !covered; ++x) covered = (row[x] & text->format->Amask) != 0;
    }
    SDL_UnlockSurface(text);
  }
  report("ttf", ok && covered,
         text ? fmt::format("{}x{} covered={}", text->w, text->h, covered) : TTF_GetError());
  SDL_FreeSurface(text);
  TTF_CloseFont(font);
}

// A 0.1 s 440 Hz tone as a 16-bit mono WAV file in memory.
std::vector<std::uint8_t> toneWav() {
  const int rate = 22050, samples = rate / 10;
  std::vector<std::uint8_t> wav;
  auto put = [&wav](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto tag = [&wav](const char* t) { wav.insert(wav.end(), t, t + 4); };
  tag("RIFF");
  put(36 + samples * 2, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(samples * 2, 4);
  for (int i = 0; i < samples; ++i) {
    auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    put(static_cast<std::uint16_t>(s), 2);
  }
  return wav;
}

// The channel the tone plays on, -1 when it could not start.
int toneChannel = -1;

void checkMixer() {
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0)
    return report("mixer", false, Mix_GetError());
  std::vector<std::uint8_t> wav = toneWav();
  Mix_Chunk* chunk =
      Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!chunk) return report("mixer", false, Mix_GetError());
  toneChannel = Mix_PlayChannel(-1, chunk, 0);
  report("mixer", toneChannel >= 0 && chunk->alen > 0,
         fmt::format("channel {} length {}", toneChannel, chunk->alen));
  // The chunk stays loaded: the browser plays it on after main returns.
}

// The browser's audio pulls the tone through SDL's callback; once the channel is free it has
// played.
Uint32 toneStart = 0;
void waitForTone() {
  bool played = toneChannel >= 0 && !Mix_Playing(toneChannel);
  bool late = SDL_GetTicks() - toneStart > 5000;
  if (!played && !late) return;
  emscripten_cancel_main_loop();
  report("wav-played", played, "the channel still plays after 5 s");
  std::printf("web-deps-check: done %d failed\n", failures);
}

// A ball dropped on a plane for one second of fixed steps falls and comes to rest on it.
void checkBullet() {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  btStaticPlaneShape planeShape(btVector3(0, 1, 0), 0);
  btRigidBody plane(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape));
  world.addRigidBody(&plane);
  btSphereShape ballShape(0.11f);
  btVector3 inertia;
  ballShape.calculateLocalInertia(0.43f, inertia);
  btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 1, 0)));
  btRigidBody ball(btRigidBody::btRigidBodyConstructionInfo(0.43f, &motion, &ballShape, inertia));
  world.addRigidBody(&ball);
  for (int i = 0; i < 250; ++i) world.stepSimulation(0.008f, 0);
  float y = ball.getCenterOfMassPosition().y();
  report("bullet", std::fabs(y - 0.11f) < 0.02f, fmt::format("ball at y={}", y));
  world.removeRigidBody(&ball);
  world.removeRigidBody(&plane);
}

void checkSqlite() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return report("sqlite3", false, "open failed");
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
  const char* sql =
      "CREATE TABLE kv(k TEXT PRIMARY KEY, v TEXT);"
      "BEGIN; INSERT INTO kv VALUES('coins', '120'); COMMIT;";
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return report("sqlite3", false, sqlite3_errmsg(db));
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, "coins", -1, SQLITE_STATIC);
  std::string value;
  if (sqlite3_step(stmt) == SQLITE_ROW)
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  report("sqlite3", value == "120",
         fmt::format("read '{}' with SQLite {}", value, sqlite3_libversion()));
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
    report("sdl", false, SDL_GetError());
  } else {
    report("sdl", true);
  }
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  checkGl(window, context);
  checkTtf();
  checkMixer();
  checkBullet();
  checkSqlite();
  checkHeaders();
  toneStart = SDL_GetTicks();
  emscripten_set_main_loop(waitForTone, 0, 0);
  return 0;
}
