/*
 * Answers the HTTP requests under /v1/duels, where two players each take five shots and keep the
 * other's. A duel is made, joined and then moved on one step at a time through a_shoots, b_keeps,
 * b_shoots, a_keeps and finished; the store holds that state, and each request reads it afresh. A
 * step is checked against the caller's secret and the step the duel waits for, played by the
 * verifier pool, and stored only when every verdict accepts it. The reply to a step can therefore
 * come from a callback after step() has returned.
 */
#include "publisher/duel.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>

#include "publisher/form.hpp"
#include "publisher/log_text.hpp"
#include "publisher/sha256.hpp"

namespace topbins::publisher {
namespace {

namespace http = boost::beast::http;
using json = nlohmann::json;
using SysClock = std::chrono::system_clock;

constexpr std::string_view kPrefix = "/v1/duels";
constexpr std::size_t kCodeBytes = 16;    // 128 bits: 22 base64url characters
constexpr std::size_t kSecretBytes = 32;  // hex
// Six characters out of 32 give 32^6, about 1.07 billion short codes, far fewer than the long
// codes, and lookups by them are limited per client.
constexpr std::size_t kShortLength = 6;
constexpr int kShortTries = 8;
// Also the number of keeps per side. The refusal texts in step() spell it out as "five shots" and
// "0 to 4", so they have to change with it.
constexpr int kShots = 5;
// Letters and digits that cannot be read as each other: no 0, O, 1 or I.
constexpr std::string_view kShortAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr const char* kNameRule = "name must be 3-16 letters, digits, spaces, '-' or '_'";

Reply json_reply(int status, const json& body) {
  Reply r;
  r.status = status;
  r.content_type = "application/json";
  r.body = body.dump();
  // Replies carry secrets and a state that changes with each step, so no cache may keep them.
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Reply refused(int status, const std::string& reason) {
  return json_reply(status, {{"accepted", false}, {"reason", reason}});
}

std::uint32_t random_word() {
  // One device per thread, because calls on a shared std::random_device are not guaranteed to be
  // free of data races.
  static thread_local std::random_device device;  // getrandom(2) underneath
  return device();
}

std::string random_bytes(std::size_t n) {
  std::string out;
  while (out.size() < n) {
    auto word = random_word();
    // Takes up to four bytes from a word, the lowest first. 16 bytes use four whole words; for 6
    // bytes the second word gives two and its rest is dropped.
    for (int i = 0; i < 4 && out.size() < n; ++i, word >>= 8)
      out.push_back(static_cast<char>(word & 0xff));
  }
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  // Read as unsigned char: a negative char would index outside the digits. The byte 0xaf gives
  // "af".
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
  return out;
}

// Base64url without padding.
std::string base64url(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    // Old bits run off the top of acc harmlessly, since at most the lowest 12 are still unread: up
    // to 4 left over plus the 8 new ones.
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 0x3f]);
    }
  }
  // The bits left over are filled up with zeros on the right. 16 bytes are 128 bits: 21 characters
  // take 126 of them, and the last 2 make the 22nd.
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3f]);
  return out;
}

bool is_code(std::string_view s) {
  // 22 is the length of the codes create() makes. Callers test this before the store, so a
  // malformed code gets its 404 without a query.
  return s.size() >= 22 && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

// Compares without stopping at the first difference.
bool same_text(const std::string& a, const std::string& b) {
  // Only the length can end the comparison early, and the callers compare SHA-256 hex texts. Two
  // empty texts count as equal, so callers rule out an empty hash first.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// "YYYY-MM-DDTHH:MM:SS" at the start of `text` (what follows is ignored).
std::optional<SysClock::time_point> parse_time(std::string_view text) {
  // The length is tested first, as the other tests index up to position 16 and the digits below
  // run up to 18.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  int v[6] = {};
  // Start and length of year, month, day, hour, minute and second.
  const std::size_t at[6][2] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
  for (int i = 0; i < 6; ++i)
    for (std::size_t k = at[i][0]; k < at[i][0] + at[i][1]; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      v[i] = v[i] * 10 + (text[k] - '0');
    }
  std::chrono::year_month_day d{std::chrono::year(v[0]),
                                std::chrono::month(static_cast<unsigned>(v[1])),
                                std::chrono::day(static_cast<unsigned>(v[2]))};
  // year_month_day takes any numbers without complaint; ok() is what refuses month 13 or 30
  // February. A leap second, :60, is refused too.
  if (!d.ok() || v[3] > 23 || v[4] > 59 || v[5] > 59) return std::nullopt;
  return std::chrono::sys_days(d) + std::chrono::hours(v[3]) + std::chrono::minutes(v[4]) +
         std::chrono::seconds(v[5]);
}

// The step the duel waits for in `state`, after `keeps` keep steps of that state's keeper.
struct Expected {
  std::string role, kind;
  std::int64_t index = 0;
};
// A player sends one shots step, at index 0, so `keeps` counts only in the two keeping states:
// b_keeps after 2 keeps waits for b's keep 2. "finished" and "expired" wait for nothing and give
// nullopt.
std::optional<Expected> expected(const std::string& state, std::int64_t keeps) {
  if (state == "a_shoots") return Expected{"a", "shots", 0};
  if (state == "b_keeps") return Expected{"b", "keep", keeps};
  if (state == "b_shoots") return Expected{"b", "shots", 0};
  if (state == "a_keeps") return Expected{"a", "keep", keeps};
  return std::nullopt;
}

// The state after the step at `index` of `state` is stored. In b_keeps, index 3 stays (4 < 5) and
// index 4 moves on to b_shoots. The last line takes any other state for a_keeps, so call this only
// for a state that expected() has a step for.
std::string after(const std::string& state, std::int64_t index) {
  if (state == "a_shoots") return "b_keeps";
  if (state == "b_keeps") return index + 1 < kShots ? "b_keeps" : "b_shoots";
  if (state == "b_shoots") return "a_keeps";
  return index + 1 < kShots ? "a_keeps" : "finished";
}

std::string other(const std::string& role) { return role == "a" ? "b" : "a"; }

// Keeps are accepted strictly in order from 0, so their count is also the index of the next one.
std::int64_t keeps_of(const std::vector<DuelStep>& steps, const std::string& role) {
  return std::count_if(steps.begin(), steps.end(),
                       [&](const DuelStep& s) { return s.role == role && s.kind == "keep"; });
}

// The pointer leads into `steps` and is valid only while that vector lives unchanged; nullptr when
// there is no such step.
const DuelStep* find_step(const std::vector<DuelStep>& steps, const std::string& role,
                          const std::string& kind, std::int64_t index) {
  for (const auto& s : steps)
    if (s.role == role && s.kind == kind && s.index == index) return &s;
  return nullptr;
}

// The outcome word of a verifier's line ("goal area TOP_LEFT" -> "goal").
std::string outcome_of(const std::string& line) {
  // rfind from position 0 looks only at the start of the line.
  return line.rfind("no goal", 0) == 0 ? "no goal" : "goal";
}

// Used for a step just stored and for one sent again, so both get the same form of answer. A shots
// step carries no outcome.
Reply step_answer(const DuelStep& s, const std::string& state) {
  json body = {{"accepted", true}, {"state", state}};
  if (s.kind == "keep") body["outcome"] = s.outcome;
  return json_reply(200, body);
}

// The verdicts of several verifications, once the last one is in.
struct Gather {
  // Before the first put(), `verdicts` must have its full size and `left` must equal it. Each
  // index is put once, from any thread and in any order; the call that brings `left` to 0 runs
  // `done`.
  std::mutex mutex;
  std::vector<Verdict> verdicts;
  std::size_t left = 0;
  std::function<void(std::vector<Verdict>)> done;
  void put(std::size_t i, Verdict v) {
    std::unique_lock lock(mutex);
    verdicts[i] = std::move(v);
    if (--left > 0) return;
    // `done` writes to the store and sends the reply, so it runs without the lock. No other put()
    // is left by then to touch the verdicts.
    lock.unlock();
    done(std::move(verdicts));
  }
};

}  // namespace

bool is_duel_path(std::string_view path) {
  if (path.rfind(kPrefix, 0) != 0) return false;
  // "/v1/duels" and "/v1/duels/x" belong here, "/v1/duelsx" does not. The size is compared first
  // so that the index stays inside the path.
  return path.size() == kPrefix.size() || path[kPrefix.size()] == '/';
}

// The limiters read the member config_, as the parameter has been moved from by then. This needs
// config_ to be declared before them in the class.
Duels::Duels(DuelStore& store, ServiceLog& log, DuelConfig config, VerifierPool& verifiers)
    : store_(store),
      log_(log),
      config_(std::move(config)),
      verifiers_(verifiers),
      short_lookups_(config_.short_lookups_per_minute),
      creations_(config_.creations_per_minute) {}

SysClock::time_point Duels::now() const {
  // A time in the configuration that can be parsed stops the clock there; with any other text the
  // system clock is used.
  if (!config_.now.empty())
    if (auto t = parse_time(config_.now)) return *t;
  return SysClock::now();
}

// Expiry is worked out at each read and not written to the store. With `days` at 2, a duel made on
// Monday at 10:00 is expired from Wednesday 10:00 on, that instant included. A finished duel does
// not expire, and one whose creation time cannot be read counts as expired.
std::string Duels::state_now(const DuelRecord& duel) const {
  if (duel.state == "finished") return duel.state;
  auto created = parse_time(duel.created);
  if (!created || now() >= *created + std::chrono::days(config_.days)) return "expired";
  return duel.state;
}

void Duels::answer(http::verb method, std::string_view path, std::string_view query,
                   const std::string& body, const std::string& client, Done done) {
  // Needs a path that is_duel_path() accepts: substr throws on a shorter one.
  std::string_view rest = path.substr(kPrefix.size());
  if (!rest.empty()) rest.remove_prefix(1);  // the '/'
  std::vector<std::string> parts;
  // "/v1/duels/abc/join" gives "abc" and "join". A slash at the end adds no part, but a doubled
  // one in the middle adds an empty part, so such a path fits no route.
  while (!rest.empty()) {
    auto slash = rest.find('/');
    parts.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  const bool get = method == http::verb::get || method == http::verb::head;
  const bool post = method == http::verb::post;
  // Holds `done` by reference, so it may be called only where `done` has not been moved away, as
  // in the other branch of each choice below.
  auto not_allowed = [&](const char* allow) {
    Reply r = refused(405, "method not allowed");
    r.headers.emplace_back("Allow", allow);
    done(std::move(r));
  };
  try {
    if (parts.empty()) return post ? create(body, client, std::move(done)) : not_allowed("POST");
    // Tested before "join" and "steps", so what follows "short/" is read as a short code whatever
    // it says.
    if (parts.size() == 2 && parts[0] == "short")
      return get ? done(by_short(parts[1], client)) : not_allowed("GET");
    if (parts.size() == 1) return get ? done(view(parts[0], query)) : not_allowed("GET");
    if (parts.size() == 2 && parts[1] == "join")
      return post ? done(join(parts[0], body)) : not_allowed("POST");
    if (parts.size() == 2 && parts[1] == "steps")
      return post ? step(parts[0], body, std::move(done)) : not_allowed("POST");
    done(refused(404, "no such duel path"));
  } catch (const std::exception& e) {
    log_.error(std::string("duel request failed: ") + e.what());
    done(refused(500, "storage unavailable"));
  }
}

void Duels::create(const std::string& body, const std::string& client, Done done) {
  // With `false` as the last argument a syntax error gives a discarded value instead of an
  // exception.
  json in = json::parse(body, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return done(refused(422, "body must be a JSON object"));
  auto name = in.find("name");
  if (name == in.end() || !name->is_string() ||
      !is_valid_player_name(name->get_ref<const std::string&>()))
    return done(refused(422, kNameRule));
  // Taken after the body's checks, so a malformed request does not use up the client's allowance.
  // Zero lets the request through; any other value is the wait for Retry-After, sent as at least
  // 1.
  if (int wait = creations_.take(client)) {
    Reply r = refused(429, "too many duels from this address");
    r.headers.emplace_back("Retry-After", std::to_string(std::max(1, wait)));
    return done(std::move(r));
  }
  // The record gets only the hash, so the reply below is the one place where the player can learn
  // the secret.
  const std::string secret = hex(random_bytes(kSecretBytes));
  DuelRecord d;
  d.seed = static_cast<std::int64_t>(random_word());
  d.name_a = *name;
  d.secret_a_hash = sha256_hex(secret);
  d.created = format_time(now());
  d.state = "a_shoots";
  // A refused pair is thrown away whole: each try draws a new code and a new short code, while
  // seed and secret stay. After eight tries the client gets a 503.
  for (int i = 0; i < kShortTries; ++i) {
    d.code = base64url(random_bytes(kCodeBytes));
    d.short_code.clear();
    // The alphabet has 32 characters and 32 divides 2^32, so the remainder favours none of them.
    for (std::size_t k = 0; k < kShortLength; ++k)
      d.short_code.push_back(kShortAlphabet[random_word() % kShortAlphabet.size()]);
    if (store_.create(d)) {
      log_.error("duel " + d.code.substr(0, 8) + ": made by " + quote(d.name_a) + ", short " +
                 d.short_code);
      return done(json_reply(201, {{"code", d.code},
                                   {"short", d.short_code},
                                   {"link", "/play/?duel=" + d.code},
                                   {"seed", d.seed},
                                   {"role", "a"},
                                   {"secret", secret}}));
    }
  }
  done(refused(503, "no free duel code; try again"));
}

Reply Duels::by_short(const std::string& short_code, const std::string& client) {
  // Counted before the code is looked at, so malformed guesses use up the allowance as well.
  if (int wait = short_lookups_.take(client)) {
    Reply r = refused(429, "too many short-code lookups from this address");
    r.headers.emplace_back("Retry-After", std::to_string(std::max(1, wait)));
    return r;
  }
  std::string upper = short_code;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const bool valid =
      upper.size() == kShortLength && upper.find_first_not_of(kShortAlphabet) == std::string::npos;
  auto d = valid ? store_.find_short(upper) : std::nullopt;
  if (!d) return refused(404, "no such duel");
  return json_reply(200, {{"code", d->code}});
}

Reply Duels::join(const std::string& code, const std::string& body) {
  auto d = is_code(code) ? store_.find(code) : std::nullopt;
  if (!d) return refused(404, "no such duel");
  json in = json::parse(body, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return refused(422, "body must be a JSON object");
  auto name = in.find("name");
  if (name == in.end() || !name->is_string() ||
      !is_valid_player_name(name->get_ref<const std::string&>()))
    return refused(422, kNameRule);
  // Any unfinished state will do: the first player can shoot before somebody joins, so the duel
  // may already be in b_keeps.
  const std::string state = state_now(*d);
  if (state == "finished" || state == "expired") return refused(410, "the duel is " + state);
  const std::string secret = hex(random_bytes(kSecretBytes));
  // The hash read above settles the plain case. Two requests can both find it empty, and then
  // store_.join() decides: the one it returns false to gets the 409.
  if (!d->secret_b_hash.empty() || !store_.join(code, *name, sha256_hex(secret)))
    return refused(409, "somebody joined this duel already");
  log_.error("duel " + code.substr(0, 8) + ": joined by " + quote(name->get<std::string>()));
  return json_reply(200, {{"role", "b"}, {"secret", secret}, {"seed", d->seed}});
}

Reply Duels::view(const std::string& code, std::string_view query) {
  auto d = is_code(code) ? store_.find(code) : std::nullopt;
  if (!d) return refused(404, "no such duel");
  std::string why;
  auto form = parse_form(query, why);
  if (!form) return refused(422, "query: " + why);
  const std::string role = form->count("role") ? form->at("role") : "";
  const std::string secret = form->count("secret") ? form->at("secret") : "";
  // Any role but "a" picks b's hash here, and the check below then refuses whatever is not "a" or
  // "b". The hash is empty until somebody has joined as b.
  const std::string& hash = role == "a" ? d->secret_a_hash : d->secret_b_hash;
  if ((role != "a" && role != "b") || hash.empty() || !same_text(hash, sha256_hex(secret)))
    return refused(403, "wrong role or secret");

  const auto steps = store_.steps(code);
  const std::string state = state_now(*d);
  const bool finished = state == "finished";
  json body = {{"state", state},
               {"names", {{"a", d->name_a}, {"b", d->name_b.empty() ? json() : json(d->name_b)}}},
               {"seed", d->seed}};
  auto e = expected(state, state == "b_keeps" ? keeps_of(steps, "b") : keeps_of(steps, "a"));
  // Null once the duel is finished or expired, as nobody is to move then.
  body["turn_of"] = e ? json(e->role) : json();
  // The keeper whose keep is next gets that one shot, never the later ones.
  if (e && e->kind == "keep" && e->role == role) {
    // The shots lie in one stored step of the other player. With 2 keeps stored the keeper is
    // given shot 2 and nothing about shots 3 and 4.
    if (const DuelStep* shots = find_step(steps, other(role), "shots", 0)) {
      json all = json::parse(shots->body, nullptr, false);
      if (all.is_object() && all["shots"].is_array() &&
          e->index < static_cast<std::int64_t>(all["shots"].size()))
        body["next_shot"] = {
            {"index", e->index}, {"turn", e->index}, {"shot", all["shots"][e->index]}};
    }
  }
  // A keeper sees the outcome of each shot he kept; the challenger sees none of his own shots'
  // outcomes until the end.
  json outcomes = json::array();
  int goals[2] = {0, 0};  // a's, b's
  for (const auto& s : steps) {
    if (s.kind != "keep") continue;
    const std::string shooter = other(s.role);
    // Counts each keep, also those left out of the list below; the totals go out only with a
    // finished duel, so they give nothing away earlier.
    if (s.outcome == "goal") ++goals[shooter == "a" ? 0 : 1];
    // While the duel runs, b sees the outcomes of both sides, but a sees only those of b's shots.
    if (finished || !(role == "a" && shooter == "a"))
      outcomes.push_back({{"shooter", shooter}, {"index", s.index}, {"outcome", s.outcome}});
  }
  body["outcomes"] = outcomes;
  if (finished) {
    body["score"] = {{"a", goals[0]}, {"b", goals[1]}};
    // Both sides see every shot and keep again.
    json shots = json::object(), keeps = {{"a", json::array()}, {"b", json::array()}};
    // The keeps are listed in the order in which store_.steps() returns them.
    for (const auto& s : steps) {
      json b = json::parse(s.body, nullptr, false);
      if (s.kind == "shots") shots[s.role] = b["shots"];
      else keeps[s.role].push_back(b["keep"]);
    }
    body["shots"] = shots;
    body["keeps"] = keeps;
  }
  return json_reply(200, body);
}

void Duels::step(const std::string& code, const std::string& body, Done done) {
  auto d = is_code(code) ? store_.find(code) : std::nullopt;
  if (!d) return done(refused(404, "no such duel"));
  json in = json::parse(body, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return done(refused(422, "body must be a JSON object"));
  const std::string role = in.value("role", "");
  const std::string secret =
      in.contains("secret") && in["secret"].is_string() ? in["secret"].get<std::string>() : "";
  // The same check as in view(): an unknown role, a seat nobody has taken and a wrong secret all
  // get the same answer.
  const std::string& hash = role == "a" ? d->secret_a_hash : d->secret_b_hash;
  if ((role != "a" && role != "b") || hash.empty() || !same_text(hash, sha256_hex(secret)))
    return done(refused(403, "wrong role or secret"));

  // The step's input as stored: only the fields that make it.
  DuelStep s;
  s.duel = code;
  s.role = role;
  s.kind = in.value("kind", "");
  // Rebuilt from known fields, and nlohmann::json sorts an object's keys by default. Extra fields,
  // spacing or another key order therefore do not change the stored text or its hash.
  json input = json::object();
  if (in.contains("sim")) {
    if (!in["sim"].is_string()) return done(refused(422, "sim must be a string"));
    input["sim"] = in["sim"];
  }
  if (s.kind == "shots") {
    if (!in.contains("shots") || !in["shots"].is_array() || in["shots"].size() != kShots ||
        !std::all_of(in["shots"].begin(), in["shots"].end(),
                     [](const json& j) { return j.is_object(); }))
      return done(refused(422, "shots must be five shots"));
    input["shots"] = in["shots"];
  } else if (s.kind == "keep") {
    // The type is tested before the value is read, and the range before the index is used on the
    // stored shots.
    if (!in.contains("index") || !in["index"].is_number_integer() ||
        in["index"].get<std::int64_t>() < 0 || in["index"].get<std::int64_t>() >= kShots)
      return done(refused(422, "index must be 0 to 4"));
    if (!in.contains("keep") || !in["keep"].is_object())
      return done(refused(422, "keep must be an object"));
    s.index = in["index"].get<std::int64_t>();
    input["keep"] = in["keep"];
  } else {
    return done(refused(422, "kind must be \"shots\" or \"keep\""));
  }
  s.body = input.dump();
  // Measures the text to be stored, after unknown fields have been dropped, not the request's
  // body.
  if (s.body.size() > config_.max_body) return done(refused(422, "step over its size limit"));
  s.body_hash = sha256_hex(s.body);

  const auto steps = store_.steps(code);
  // The same step again: the answer it had; other input for a step already stored is refused.
  const DuelStep* stored = find_step(steps, s.role, s.kind, s.index);
  const std::string state = state_now(*d);
  // Comes before the tests for state and turn, so a client that missed its answer can send the
  // last step again and still get it, even when the duel has finished or expired since.
  if (stored && stored->body_hash == s.body_hash) {
    // The duel as read before its steps may predate this step: its state now.
    auto fresh = store_.find(code);
    return done(step_answer(*stored, fresh ? state_now(*fresh) : state));
  }
  if (state == "finished" || state == "expired") return done(refused(410, "the duel is " + state));
  if (stored) return done(refused(409, "this step was sent already, with other input"));
  // When it is somebody's turn to shoot, the count passed here has no effect.
  auto e = expected(state, state == "b_keeps" ? keeps_of(steps, "b") : keeps_of(steps, "a"));
  if (!e) return done(refused(409, "out of turn"));
  // Role, kind and index must all match, so a keep cannot be sent ahead or left out. The refusal
  // names the step awaited, such as "a's keep of shot 2".
  if (e->role != s.role || e->kind != s.kind || e->index != s.index) {
    std::string want = e->kind == "shots" ? " shots" : " keep of shot " + std::to_string(e->index);
    return done(refused(409, "out of turn: the duel waits for " + e->role + "'s" + want));
  }

  // The half-turns to play: the shooter's shots against the keeper's keys (a shots step is
  // played against a keeper who stands, so that a shot that is never struck is refused now).
  std::vector<std::string> halves;
  // One verifier input. The seed comes from the duel and `turn` is the shot's index, so the same
  // shot is played under the same numbers when it is checked and when it is kept.
  auto half = [&](const std::string& sim, std::int64_t turn, const json& shot, const json& keep) {
    return json{{"kind", "topbins-duel-half"},
                {"version", 1},
                {"sim", sim},
                {"seed", d->seed},
                {"turn", turn},
                {"shot", shot},
                {"keep", keep}}
        .dump();
  };
  if (s.kind == "shots") {
    const std::string sim = input.value("sim", config_.sim);
    // Five separate verifications, one per shot. Their outcomes are not used, only whether each
    // was accepted.
    for (int i = 0; i < kShots; ++i)
      halves.push_back(half(sim, i, input["shots"][i], json{{"keys", json::array()}}));
  } else {
    const DuelStep* shots = find_step(steps, other(s.role), "shots", 0);
    json shot_step = shots ? json::parse(shots->body, nullptr, false) : json();
    if (!shot_step.is_object()) return done(refused(500, "the shots to keep are not stored"));
    // The shots' own sim decides, with the configured one when they named none. A keep may repeat
    // that name but not choose another, so shot and keep are played on the same sim.
    const std::string sim = shot_step.value("sim", config_.sim);
    if (input.contains("sim") && input["sim"] != sim)
      return done(refused(422, "sim: the shots were played on " + sim));
    halves.push_back(half(sim, s.index, shot_step["shots"][s.index], input["keep"]));
  }

  // std::function copies its closure, so the callback sits behind a shared_ptr and the copies
  // share one.
  auto finish = std::make_shared<Done>(std::move(done));
  const std::string head = "duel " + code.substr(0, 8) + " " + s.role + " " + s.kind +
                           (s.kind == "keep" ? " " + std::to_string(s.index) : "") + ": ";
  auto gather = std::make_shared<Gather>();
  gather->verdicts.resize(halves.size());
  // Set before the first submit(), since a verdict may arrive while the others are still being
  // handed in.
  gather->left = halves.size();
  // May run after step() has returned, so it holds copies of the step and of the state it was
  // checked against, and a reference to nothing local. Through `this` it needs the Duels object to
  // outlive the pending verifications.
  gather->done = [this, s, state, head, finish](std::vector<Verdict> verdicts) mutable {
    Done& reply = *finish;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
      const Verdict& v = verdicts[i];
      const std::string which = s.kind == "shots" ? "shot " + std::to_string(i) + ": " : "";
      switch (v.kind) {
        // Goes on with the next verdict of the loop. The first one in shot order that is not
        // accepted makes the reply, whichever arrived first.
        case Verdict::Accepted: continue;
        case Verdict::Refused: {
          // Takes off the "refused: " that the verifier's reason starts with and puts the shot in
          // front: "refused: X" for the third shot becomes "shot 2: X".
          std::string reason = which + v.reason.substr(std::string("refused: ").size());
          log_.error(head + "refused: " + quote(reason));
          return reply(refused(422, reason));
        }
        case Verdict::OverLimit:
          log_.error(head + "verifier " + v.reason);
          return reply(refused(422, which + "verification over its limit"));
        case Verdict::Failed:
          // The client gets a general text, and the details go only to the log.
          log_.error(head + "verifier failed: " + v.reason);
          return reply(refused(500, "verification failed"));
        case Verdict::Unavailable:
          log_.error(head + "verifier unavailable: " + v.reason);
          return reply(refused(503, "verification unavailable"));
      }
    }
    // Reached only when all verdicts are accepted. A keep has a single half, so its line is the
    // first.
    if (s.kind == "keep") s.outcome = outcome_of(verdicts[0].reason);
    s.at = format_time(SysClock::now());
    try {
      const std::string to = after(state, s.index);
      // Passes the state the step was checked against along with the new one. Verification takes
      // time and holds no lock on the duel, so another request may have come first; false means
      // that the step was not stored.
      if (!store_.add_step(s, state, to)) {
        // Another request stored this step or moved the duel meanwhile.
        auto now_steps = store_.steps(s.duel);
        const DuelStep* stored = find_step(now_steps, s.role, s.kind, s.index);
        auto d = store_.find(s.duel);
        // The same step sent twice at once: the slower request gets the stored step's answer
        // instead of a conflict.
        if (stored && d && stored->body_hash == s.body_hash)
          return reply(step_answer(*stored, state_now(*d)));
        return reply(refused(409, "out of turn: the duel moved on meanwhile"));
      }
      log_.error(head + "stored" + (s.outcome.empty() ? "" : ", " + s.outcome) + ", now " + to);
      // Sent only after the step is stored, so an accepted step can be found by the next request.
      reply(step_answer(s, to));
    } catch (const std::exception& e) {
      log_.error(head + "not stored: " + e.what());
      reply(refused(500, "storage unavailable"));
    }
  };
  for (std::size_t i = 0; i < halves.size(); ++i) {
    if (!verifiers_.submit(Verification::DuelHalf, halves[i],
                           [gather, i](Verdict v) { gather->put(i, std::move(v)); })) {
      // A half the queue does not take still has to be put, otherwise `left` would not reach 0 and
      // the request would get no answer. If it is the last one in, the reply is sent from this
      // thread.
      Verdict full;
      full.kind = Verdict::Unavailable;
      full.reason = "verification queue full";
      gather->put(i, std::move(full));
    }
  }
}

}  // namespace topbins::publisher
