/*
 * Serves a day's board from rankings kept in memory, and takes played runs, storing a run only
 * after the verifier has played it to the score claimed. A board request can be tried with
 * answer_now, which uses only a fresh ranking, and otherwise goes to answer, which may read the
 * store. A submission passes its checks and then waits in the verifier pool; a callback judges the
 * verdict, stores the run and replies. That callback shares the rankings map with the board
 * requests, so a stored run drops its day, and a name hidden or shown again drops every day.
 */
#include "publisher/daily.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "publisher/form.hpp"
#include "publisher/log_text.hpp"
#include "publisher/sha256.hpp"

namespace topbins::publisher {
namespace {

namespace http = boost::beast::http;
using json = nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr int kDefaultLimit = 10;
constexpr int kMaxLimit = 100;
constexpr int kAroundReach = 2;  // rows above and below the player's own
constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kSecretBytes = 32;
constexpr const char* kNameRule = "name must be 3-16 letters, digits, spaces, '-' or '_'";

Reply json_reply(int status, const json& body) {
  Reply r;
  r.status = status;
  r.content_type = kJson;
  r.body = body.dump();
  // Boards change within seconds and an accepted answer may carry a new player's secret, so no
  // cache is to keep a reply.
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Reply refused(int status, const std::string& reason) {
  return json_reply(status, {{"accepted", false}, {"reason", reason}});
}

Reply retry_later(int status, const std::string& reason, int seconds) {
  Reply r = refused(status, reason);
  // At least one second, so a client is not told to come back at once.
  r.headers.emplace_back("Retry-After", std::to_string(std::max(1, seconds)));
  return r;
}

std::optional<std::chrono::sys_days> parse_date(std::string_view text) {
  // The length is tested first, so positions 4 and 7 exist when they are read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = at[i][0]; k < at[i][0] + at[i][1]; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (text[k] - '0');
    }
  }
  std::chrono::year_month_day d{std::chrono::year(parts[0]),
                                std::chrono::month(static_cast<unsigned>(parts[1])),
                                std::chrono::day(static_cast<unsigned>(parts[2]))};
  // Digits in the right places are not enough: February 30 gets through the loop and is refused
  // here.
  if (!d.ok()) return std::nullopt;
  return std::chrono::sys_days(d);
}

std::string random_hex(std::size_t bytes) {
  static thread_local std::random_device device;
  static const char* kHex = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, so 16 bytes make 32 characters. One word of the device serves four
  // bytes, and the inner loop also stops once the text is full.
  while (out.size() < 2 * bytes) {
    auto word = device();  // getrandom(2) underneath
    for (int i = 0; i < 4 && out.size() < 2 * bytes; ++i, word >>= 8) {
      out.push_back(kHex[(word >> 4) & 0xf]);
      out.push_back(kHex[word & 0xf]);
    }
  }
  return out;
}

// Compares without stopping at the first difference.
bool same_text(const std::string& a, const std::string& b) {
  // The one caller compares two SHA-256 texts in hex, which are equally long, so a wrong secret
  // gets past this line to the full comparison.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // A differing bit stays set in diff, so one wrong character at any place leaves it non-zero.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Lower case only, as random_hex writes. Callers test ids with this before a lookup, so empty,
// overlong or other text does not reach the store.
bool is_hex_id(const std::string& s) {
  return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

json rows_json(const std::vector<BoardRow>& rows, const std::string& you) {
  json out = json::array();
  for (const auto& r : rows) {
    json row = {{"rank", r.rank}, {"name", shown_name(r)}, {"score", r.score}};
    // The field is left out of the top list, which passes an empty `you`; the player ids
    // themselves are not put in the answer.
    if (!you.empty()) row["you"] = r.player == you;
    out.push_back(std::move(row));
  }
  return out;
}

// The player's id, shortened for the log.
std::string who(const std::string& id) { return id.empty() ? "(new player)" : id.substr(0, 12); }

}  // namespace

// Splits at the first slash after the prefix, and the rest must match whole: "board/" is no
// endpoint. The date may be anything here, even empty; parse_date refuses it later.
std::optional<DailyTarget> daily_target(std::string_view path) {
  constexpr std::string_view kPrefix = "/v1/daily/";
  if (path.rfind(kPrefix, 0) != 0) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  DailyTarget t;
  t.date = std::string(path.substr(0, slash));
  std::string_view rest = path.substr(slash + 1);
  if (rest == "runs") t.runs = true;
  else if (rest != "board") return std::nullopt;
  return t;
}

bool is_valid_player_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 16) return false;
  // Only single-byte characters pass, so the size tested above is also the number of characters.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_';
  });
}

std::string shown_name(const BoardRow& row) {
  return row.hidden ? "Player " + std::to_string(row.rank) : row.name;
}

// Refills the key's bucket for the time passed, then takes one token if there is one. A limit of
// zero or less turns limiting off. A refused call costs no token and keeps what was refilled, so
// asking again early does not lengthen the wait.
int RateLimit::take(const std::string& key, Clock::time_point now) {
  if (per_minute_ <= 0) return 0;
  const double rate = per_minute_ / 60.0;  // tokens a second
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= capacity_) {
      // Full buckets tell nothing: forget them; if none is full, forget all (never unbounded).
      for (auto b = buckets_.begin(); b != buckets_.end();) {
        // What the bucket would hold now: at 60 a minute, 20 tokens left 40 seconds ago make 60,
        // which is full. A key without a bucket starts full as well, so dropping this one changes
        // nothing for its owner.
        double t =
            b->second.tokens + std::chrono::duration<double>(now - b->second.at).count() * rate;
        b = t >= per_minute_ ? buckets_.erase(b) : std::next(b);
      }
      if (buckets_.size() >= capacity_) buckets_.clear();
    }
    it = buckets_.emplace(key, Bucket{static_cast<double>(per_minute_), now}).first;
  }
  Bucket& b = it->second;
  b.tokens = std::min<double>(per_minute_,
                              b.tokens + std::chrono::duration<double>(now - b.at).count() * rate);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  // Rounded up so that a whole token is there after the wait, and so that the result is not 0,
  // which would mean "go on". At 10 a minute an empty bucket gives 1 / (10 / 60) = 6 seconds.
  return static_cast<int>(std::ceil((1 - b.tokens) / rate));
}

Daily::Daily(DailyStore& store, ServiceLog& log, DailyConfig config, VerifierPool& verifiers)
    : store_(store),
      log_(log),
      config_(std::move(config)),
      verifiers_(verifiers),
      per_player_(config_.player_runs_per_minute),
      per_address_(config_.address_runs_per_minute) {}

std::string Daily::today() const {
  if (!config_.today.empty()) return config_.today;
  return format_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

void Daily::answer(http::verb method, const DailyTarget& target, std::string_view query,
                   const std::string& body, const std::string& client, Done done) {
  const bool get = method == http::verb::get || method == http::verb::head;
  if (target.runs ? method != http::verb::post : !get) {
    Reply r = refused(405, "method not allowed");
    r.headers.emplace_back("Allow", target.runs ? "POST" : "GET");
    return done(std::move(r));
  }
  try {
    if (target.runs) return submit(target, body, client, std::move(done));
    // With `may_read` true the ranking is read when memory has none, so board returns a reply and
    // the dereference holds.
    done(*board(target.date, query, true));
  } catch (const std::exception& e) {
    log_.error(std::string("daily request failed: ") + e.what());
    done(refused(500, "storage unavailable"));
  }
}

std::optional<std::vector<BoardRow>> Daily::moderated_board(const std::string& date, int limit) {
  if (!parse_date(date)) return std::nullopt;
  return store_.top(date, limit);
}

bool Daily::hide(const HiddenPlayer& hide) {
  // The store changes before the rankings are dropped; the other way round, a reading in between
  // could put the old name back in memory.
  if (!store_.hide(hide)) return false;
  drop_rankings();
  return true;
}

std::optional<HiddenPlayer> Daily::unhide(const std::string& player) {
  auto was = store_.unhide(player);
  if (was) drop_rankings();
  return was;
}

void Daily::drop_rankings() {
  // A reading begun before the change would keep the old names: wait for it, then drop every
  // day (the player may be on any day's board).
  std::lock_guard reading(reading_mutex_);
  // Taken after reading_mutex_, in the same order as in ranking(), so the two cannot block each
  // other.
  std::lock_guard lock(rankings_mutex_);
  rankings_.clear();
}

std::vector<HiddenPlayer> Daily::hidden_players() { return store_.hidden_players(); }

std::optional<Player> Daily::find_player(const std::string& id) {
  if (!is_hex_id(id)) return std::nullopt;
  return store_.find_player(id);
}

// Looks in memory first, and with `may_read` false ends there without waiting for the store. A
// reader holds reading_mutex_ until its ranking is in the map, which is what drop_rankings relies
// on when it waits.
std::shared_ptr<const Daily::Ranking> Daily::ranking(const std::string& date, bool may_read) {
  const auto fresh = std::chrono::milliseconds(config_.board_cache_ms);
  // The day's ranking if fresh (or, with `old`, whatever age).
  auto cached = [&](bool old) -> std::shared_ptr<const Ranking> {
    std::lock_guard lock(rankings_mutex_);
    auto it = rankings_.find(date);
    if (it == rankings_.end() ||
        (!old && std::chrono::steady_clock::now() - it->second->read >= fresh))
      return nullptr;
    return it->second;
  };
  if (auto r = cached(false); r || !may_read) return r;
  // Many requests may find it old at once: one reads it, the others meanwhile take the old one
  // (the one a stored run dropped is not there: they wait for the new one).
  std::unique_lock reading(reading_mutex_, std::try_to_lock);
  if (!reading.owns_lock()) {
    if (auto r = cached(true)) return r;
    reading.lock();
  }
  // Another request may have read the day while this one waited for the lock, so look again before
  // asking the store.
  if (auto r = cached(false)) return r;
  auto r = std::make_shared<Ranking>();
  // Stamped before the query, so the time the query takes counts towards the ranking's age.
  r->read = std::chrono::steady_clock::now();
  // The whole day, not just the top rows: `around` may ask for a player at any rank.
  r->rows = store_.top(date, std::numeric_limits<int>::max());
  r->at.reserve(r->rows.size());
  for (std::size_t i = 0; i < r->rows.size(); ++i) r->at.emplace(r->rows[i].player, i);
  std::lock_guard lock(rankings_mutex_);
  // With nine days held, the next one stored clears the map. Requests still using an old ranking
  // keep it alive through their shared pointer.
  if (rankings_.size() > 8) rankings_.clear();  // a few days are asked for at a time
  rankings_[date] = r;
  return r;
}

std::optional<Reply> Daily::answer_now(http::verb method, const DailyTarget& target,
                                       std::string_view query) {
  if (target.runs || (method != http::verb::get && method != http::verb::head)) return std::nullopt;
  // A bad date or query is refused at once even here, since board checks them before it needs a
  // ranking.
  return board(target.date, query, false);
}

std::optional<Reply> Daily::board(const std::string& date, std::string_view query, bool may_read) {
  if (!parse_date(date)) return refused(422, "date must be YYYY-MM-DD");
  std::string why;
  auto form = parse_form(query, why);
  if (!form) return refused(422, "query: " + why);
  std::size_t limit = kDefaultLimit;
  if (auto it = form->find("limit"); it != form->end()) {
    const std::string& v = it->second;
    // The tests run in this order so that stoi only sees one to three digits: it can neither throw
    // nor overflow.
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(v) < 1 || std::stoi(v) > kMaxLimit)
      return refused(422, "limit must be 1 to 100");
    limit = static_cast<std::size_t>(std::stoi(v));
  }
  std::string you;
  if (auto it = form->find("around"); it != form->end()) {
    if (!is_hex_id(it->second)) return refused(422, "around must be a player id");
    you = it->second;
  }
  auto r = ranking(date, may_read);
  if (!r) return std::nullopt;
  const auto& rows = r->rows;
  std::vector<BoardRow> top(rows.begin(), rows.begin() + std::min(limit, rows.size()));
  std::vector<BoardRow> near;
  if (auto it = r->at.find(you); !you.empty() && it != r->at.end()) {
    const std::size_t i = it->second;
    // Indexes are unsigned, so the subtraction is guarded at the top of the board. Index 1 gives
    // rows 0 to 3, index 10 gives rows 8 to 12.
    const std::size_t from = i >= kAroundReach ? i - kAroundReach : 0;
    const std::size_t to = std::min(rows.size(), i + kAroundReach + 1);
    near.assign(rows.begin() + from, rows.begin() + to);
  }
  return json_reply(200, {{"date", date},
                          {"top", rows_json(top, "")},
                          {"around", you.empty() ? json::array() : rows_json(near, you)}});
}

// Asks the store, not the cached ranking, for the player's own row (reach 0). `score` is this
// run's and `best` the row's, so the two can differ. Without a row the rank is 0 and the run's own
// score stands as best.
Reply Daily::accepted(const std::string& date, const std::string& player, std::int64_t score,
                      const std::optional<Player>& created, const std::string& secret) {
  auto me = store_.around(date, player, 0);
  json body = {{"accepted", true}, {"score", score}};
  body["rank"] = me.empty() ? 0 : me[0].rank;
  body["best"] = me.empty() ? score : me[0].score;
  if (created) body["player"] = {{"id", created->id}, {"secret", secret}};
  return json_reply(200, body);
}

void Daily::submit(const DailyTarget& target, const std::string& body, const std::string& client,
                   Done done) {
  const std::string& date = target.date;
  auto day = parse_date(date);
  if (!day) return done(refused(422, "date must be YYYY-MM-DD"));
  // Without exceptions: malformed text comes back as a discarded value, which the next line
  // refuses.
  json in = json::parse(body, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return done(refused(422, "body must be a JSON object"));

  auto name_it = in.find("name");
  if (name_it == in.end() || !name_it->is_string() ||
      !is_valid_player_name(name_it->get_ref<const std::string&>()))
    return done(refused(422, kNameRule));
  const std::string name = *name_it;

  auto rec = in.find("record");
  if (rec == in.end() || !rec->is_object())
    return done(refused(422, "record must be a JSON object"));
  auto rec_date = rec->find("date");
  if (rec_date == rec->end() || !rec_date->is_string() || *rec_date != date)
    return done(refused(422, "date: the record is not of " + date));
  const auto today_day = parse_date(today());
  // Yesterday is still taken, so a run sent just after midnight UTC is not lost. A fixed today
  // that is no date refuses every run.
  if (!today_day || (*day != *today_day && *day != *today_day - std::chrono::days(1)))
    return done(refused(
        422, "date: only today's and yesterday's runs are taken (today is " + today() + ")"));
  auto claim = rec->find("score");
  if (claim == rec->end() || !claim->is_number_integer())
    return done(refused(422, "record: score must be an integer"));
  const std::int64_t claimed = claim->get<std::int64_t>();

  // Counted after the checks of form above, which cost the address nothing, but before the first
  // store lookup, so guesses at ids and secrets are counted.
  if (int wait = per_address_.take(client))
    return done(retry_later(429, "too many runs from this address", wait));

  // The player: known by id and secret, or made now (and stored with the run only).
  std::optional<Player> created;
  std::string secret, player_id;
  if (auto p = in.find("player"); p != in.end()) {
    if (!p->is_object() || !p->contains("id") || !(*p)["id"].is_string() ||
        !p->contains("secret") || !(*p)["secret"].is_string())
      return done(refused(422, "player must be {\"id\": ..., \"secret\": ...}"));
    player_id = (*p)["id"];
    const std::string given = (*p)["secret"];
    auto known = is_hex_id(player_id) ? store_.find_player(player_id) : std::nullopt;
    if (!known || !same_text(known->secret_hash, sha256_hex(given)))
      return done(refused(403, "player: unknown id or wrong secret"));
  }

  if (!player_id.empty()) {
    // Taken only once the secret has matched, so a stranger who knows an id cannot use up that
    // player's submissions.
    if (int wait = per_player_.take(player_id))
      return done(retry_later(429, "too many runs of this player", wait));
  }

  // Serialized again rather than taken from the body: spaces go and keys are sorted, so {"b":1,
  // "a":2} becomes {"a":2,"b":1} and both forms give the same hash.
  const std::string record = rec->dump();
  if (record.size() > config_.max_record)
    return done(refused(422, "record over " + std::to_string(config_.max_record / 1024) + " KiB"));
  const std::string hash = sha256_hex(record);

  // The same record again: the answer it had, without playing it again.
  if (auto stored = store_.find_run(hash)) {
    // A submission without a player has an empty id here, which does not match the stored one, so
    // it is refused.
    if (stored->player != player_id)
      return done(refused(422, "record: already on the board under another player"));
    log_.error("daily run " + date + " player " + who(player_id) + ": sent again, score " +
               std::to_string(stored->score));
    return done(accepted(date, player_id, stored->score, std::nullopt, ""));
  }

  if (player_id.empty()) {
    // The plain secret is only held until the reply; what goes into the Player record is its hash.
    secret = random_hex(kSecretBytes);
    created = Player{random_hex(kIdBytes), sha256_hex(secret), name,
                     format_time(std::chrono::system_clock::now())};
    player_id = created->id;
  }

  // The run holds its own copies, because the verdict may come after the caller's target and body
  // are gone.
  DailyRun run{date,  player_id, claimed,
               hash,  record,    format_time(std::chrono::system_clock::now()),
               client};
  // Shared because either the callback or the queue-full reply at the end has to call it.
  auto shared_done = std::make_shared<Done>(std::move(done));
  const bool queued = verifiers_.submit(
      Verification::DailyRun, record,
      [this, run = std::move(run), created, secret, name, claimed, shared_done](Verdict v) mutable {
        Done& finish = *shared_done;
        // A player made for this run is logged as "(new player)", since the id is not stored
        // unless the run is accepted.
        const std::string head =
            "daily run " + run.date + " player " + who(created ? std::string() : run.player) + ": ";
        char took[32];
        std::snprintf(took, sizeof took, " (%.2f s)", v.seconds);
        switch (v.kind) {
          case Verdict::Accepted: break;
          case Verdict::Refused: {
            // Cuts the leading "refused: " so that the client gets the bare reason; the log line
            // adds the word itself.
            std::string reason = v.reason.substr(std::string("refused: ").size());
            log_.error(head + "refused: " + quote(reason) + took);
            return finish(refused(422, reason));
          }
          case Verdict::OverLimit:
            log_.error(head + "verifier " + v.reason + took);
            return finish(refused(422, "verification over its limit"));
          case Verdict::Failed:
            log_.error(head + "verifier failed: " + v.reason + took);
            return finish(refused(500, "verification failed"));
          case Verdict::Unavailable:
            log_.error(head + "not verified: " + v.reason);
            return finish(retry_later(503, "verification unavailable", 5));
        }
        // The claim must equal what was played, so the claimed score in `run` can be stored as it
        // is. A claim of 500 for a run played to 480 is refused.
        if (v.score != claimed) {
          log_.error(head + "verifier saw score " + std::to_string(v.score) + ", " +
                     std::to_string(claimed) + " claimed" + took);
          return finish(refused(422, "score " + std::to_string(claimed) + " claimed, " +
                                         std::to_string(v.score) + " played"));
        }
        try {
          const bool stored = store_.add_run(run, created, name);
          if (!stored) {
            // Sent twice at once: the other copy was stored first.
            auto first = store_.find_run(run.record_hash);
            if (!first || first->player != run.player)
              return finish(refused(422, "record: already on the board under another player"));
            return finish(accepted(run.date, run.player, first->score, std::nullopt, ""));
          }
          {
            std::lock_guard lock(rankings_mutex_);
            // Otherwise the cached ranking, read before this run, would be served until it grew
            // old.
            rankings_.erase(run.date);
          }
          // For a new player this reply is the one place where the secret is handed out.
          Reply r = accepted(run.date, run.player, run.score, created, secret);
          log_.error(head + "accepted, score " + std::to_string(run.score) +
                     (created ? ", new player " + who(run.player) : std::string()) + took);
          finish(std::move(r));
        } catch (const std::exception& e) {
          log_.error(head + "not stored: " + e.what());
          finish(refused(500, "storage unavailable"));
        }
      });
  if (!queued) return (*shared_done)(retry_later(503, "verification queue full", 2));
}

}  // namespace topbins::publisher
