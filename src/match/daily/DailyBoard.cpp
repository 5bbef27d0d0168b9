/*
 * Keeps the player's best score for each day, queues recorded runs in the preferences, sends them
 * to a web service and shows the board it returns. A run enters through DailyRun::onRecorded:
 * OnRun stores it, then either asks for a name or starts SendPending, and NameOk starts the
 * sending once a name is chosen. SendPending is a coroutine that works from the oldest run on and
 * takes each off the queue when it is accepted or refused for good. FetchBoard fills the rows,
 * when the board is opened or after a sending ends with the board open.
 */
#include "match/daily/DailyBoard.h"

#include <algorithm>

#include "match/daily/DailyRun.h"
#include "platform/core/JsonInput.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/net/Http.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {
// A missing, unreadable or wrongly typed value gives the fallback. The result therefore has the
// fallback's type, and callers can use it as an array or object without a check.
Json LoadJson(const char* key, Json fallback) {
    Json j;
    JsonInput reader;
    const std::string text = PlayerPrefs::GetString(key, "");
    if (text.empty() || !reader.Parse(text, j) || j.type() != fallback.type()) return fallback;
    return j;
}

Json LoadPending() { return LoadJson(StoreKeys::kDailyPending, Json::array()); }
// Saved at once, so the queue outlasts a game that is closed right after.
void SavePending(const Json& pending) {
    PlayerPrefs::SetString(StoreKeys::kDailyPending, pending.dump());
    PlayerPrefs::Save();
}

// What the trace shows of a player's id: its first four characters.
std::string Masked(const std::string& id) { return id.substr(0, std::min<size_t>(4, id.size())) + "***"; }
// FNV-1a, 64 bits: a spread of the text's bytes.
uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    // The unsigned char keeps bytes above 127 from turning negative before the XOR. The
    // multiplication is meant to wrap at 64 bits.
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

// The two keys are marked as secret before any method here reads or writes them, and the name is
// loaded for the check in Start.
void DailyBoard::Awake() {
    PlayerPrefs::Store().secretKeys.insert(StoreKeys::kDailyPlayerSecret);
    PlayerPrefs::Store().secretKeys.insert(StoreKeys::kDailyPlayerId);
    name_ = PlayerPrefs::GetString(StoreKeys::kDailyPlayerName, "");
}

void DailyBoard::Start() {
    DailyRun::onRecorded = [this](const DailyRecord& r) { OnRun(r); };
    if (boardPanel) boardPanel->SetActive(false);
    if (namePanel) namePanel->SetActive(false);
    // Runs kept from earlier (played offline) go as soon as the service answers; they need a name.
    if (!name_.empty() && !LoadPending().empty()) StartCoroutine(SendPending());
}

// The callback is static and holds this object's pointer, so it must not outlive the object.
void DailyBoard::OnDestroy() { DailyRun::onRecorded = nullptr; }

// Gives 0 for a day without a stored whole number, the same as for a best of 0.
long long DailyBoard::BestOf(const std::string& date) {
    const Json bests = LoadJson(StoreKeys::kDailyBests, Json::object());
    auto it = bests.find(date);
    return it != bests.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

void DailyBoard::KeepBest(const std::string& date, long long score) {
    Json bests = LoadJson(StoreKeys::kDailyBests, Json::object());
    auto it = bests.find(date);
    // An equal or lower score changes nothing; an entry that is not a whole number is replaced.
    if (it != bests.end() && it->is_number_integer() && it->get<long long>() >= score) return;
    bests[date] = score;
    // The last seven days played: dates sort as text.
    std::vector<std::string> dates;
    for (auto& [d, v] : bests.items()) dates.push_back(d);
    std::sort(dates.begin(), dates.end());
    // Drops the oldest dates. With 8 dates and kDaysKept at 7, i = 0 passes (7 < 8) and i = 1
    // stops (8 < 8). Adding on the left avoids a subtraction that would wrap round when there are
    // fewer dates. A score for a day older than all those kept is itself dropped here.
    for (size_t i = 0; i + kDaysKept < dates.size(); ++i) bests.erase(dates[i]);
    PlayerPrefs::SetString(StoreKeys::kDailyBests, bests.dump());
    PlayerPrefs::Save();
}

// Length is counted in bytes and only these ASCII characters pass: "Player 4821" is allowed, "Al"
// is too short.
bool DailyBoard::NameAllowed(const std::string& name) {
    if (name.size() < 3 || name.size() > 16) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
               c == '_';
    });
}

// Names on the board come from the service, so they are cut down to the characters NameAllowed
// accepts and to 16 of them: "Zo!e" is shown as "Zoe".
std::string DailyBoard::Shown(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (out.size() >= 16) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
            c == '_')
            out += c;
    }
    return out;
}

void DailyBoard::SetStatus(const std::string& text) {
    if (statusText) statusText->SetText(text);
}

// The best score is kept first and does not depend on the sending. The run is stored before any
// request, so being offline does not lose it.
void DailyBoard::OnRun(const DailyRecord& record) {
    KeepBest(record.date, record.score);
    Json pending = LoadPending();
    Json rec;
    JsonInput reader;
    if (!reader.Parse(record.ToJson(), rec)) return;
    // Added at the end, while the limit below removes from the front: when the queue is full, the
    // oldest run gives way.
    pending.push_back(rec);
    while (pending.size() > kMaxPending) pending.erase(pending.begin());
    SavePending(pending);
    if (name_.empty()) {
        // The first run to send: the player chooses the name the board shows, "Player" and four digits offered.
        // The digits come from the run itself (two players seldom play the same swipes), not the clock, so the
        // same run gives the same trace.
        const int digits = static_cast<int>(Fnv1a(record.ToJson()) % 9000) + 1000;
        // The remainder is 0 to 8999, so adding 1000 gives 1000 to 9999: four digits without
        // padding.
        if (nameText) nameText->SetText("Player " + std::to_string(digits));
        if (namePanel) namePanel->SetActive(true);
        SetStatus("CHOOSE YOUR NAME FOR THE BOARD");
        // The run waits in the store until NameOk starts the sending.
        return;
    }
    StartCoroutine(SendPending());
}

// Stops at the 16 characters NameAllowed permits; which characters are fit is left to NameOk.
void DailyBoard::NameKey(char c) {
    if (!nameText) return;
    std::string n = nameText->text();
    if (n.size() < 16) nameText->SetText(n + c);
}

void DailyBoard::NameDelete() {
    if (!nameText || nameText->text().empty()) return;
    std::string n = nameText->text();
    n.pop_back();
    nameText->SetText(n);
}

void DailyBoard::NameOk() {
    if (!nameText) return;
    const std::string n = nameText->text();
    if (!NameAllowed(n)) {
        SetStatus("3 TO 16 LETTERS, DIGITS, SPACES, - OR _");
        return;
    }
    // Set before the coroutine starts, because SendPending returns at once while the name is
    // empty.
    name_ = n;
    PlayerPrefs::SetString(StoreKeys::kDailyPlayerName, name_);
    PlayerPrefs::Save();
    if (namePanel) namePanel->SetActive(false);
    StartCoroutine(SendPending());
}

Routine DailyBoard::SendPending() {
    // One sender at a time: two would both take the first entry and send the same run twice.
    // Nothing is awaited between this check and setting the flag.
    if (sending_ || name_.empty()) co_return;
    sending_ = true;
    SetStatus("SENDING YOUR RUN...");
    for (;;) {
        Json pending = LoadPending();
        if (pending.empty()) break;
        const Json rec = pending[0];
        const std::string runDate = rec.is_object() && rec.contains("date") && rec["date"].is_string()
                                        ? rec["date"].get<std::string>()
                                        : std::string();
        // Without a valid date there is no address to send to. The entry is dropped, or it would
        // block the runs behind it.
        if (!IsDailyDate(runDate)) {
            pending.erase(pending.begin());
            SavePending(pending);
            continue;
        }
        Json body = {{"record", rec}, {"name", name_}};
        // A second version of the body for showing: the record becomes its size, the id is masked
        // and the secret is starred out. Whatever is added to body needs its counterpart here.
        Json shown = {{"record", "(" + std::to_string(rec.dump().size()) + " bytes)"}, {"name", name_}};
        const std::string id = PlayerPrefs::GetString(StoreKeys::kDailyPlayerId, "");
        const std::string secret = PlayerPrefs::GetString(StoreKeys::kDailyPlayerSecret, "");
        // The first run goes without a player. The service's answer can then bring an id and
        // secret, which are stored below and sent with later runs.
        if (!id.empty() && !secret.empty()) {
            body["player"] = {{"id", id}, {"secret", secret}};
            shown["player"] = {{"id", Masked(id)}, {"secret", "***"}};
        }
        auto www = WebRequest::PostJson(baseUrl + "v1/daily/" + runDate + "/runs", body.dump(), shown.dump());
        www->maxBytes = 16 * 1024;
        co_await www;
        const long status = www->responseCode();
        Json answer;
        JsonInput reader;
        // Parsed whatever the status, since a refusal carries its reason in the body too.
        const bool parsed = reader.Parse(www->text(), answer) && answer.is_object();
        // A success that cannot be read or does not say "accepted" falls through to the last
        // branch, which keeps the run.
        if (www->result() == WebRequest::Result::Success && parsed && answer.value("accepted", false)) {
            if (answer.contains("player") && answer["player"].is_object()) {
                const Json& p = answer["player"];
                if (p.contains("id") && p["id"].is_string() && p.contains("secret") && p["secret"].is_string()) {
                    PlayerPrefs::SetString(StoreKeys::kDailyPlayerId, p["id"].get<std::string>());
                    PlayerPrefs::SetString(StoreKeys::kDailyPlayerSecret, p["secret"].get<std::string>());
                }
            }
            pending.erase(pending.begin());
            SavePending(pending);
            const long long rank = answer.value("rank", 0LL), best = answer.value("best", 0LL);
            Debug::Log("Daily: run of " + runDate + " accepted, rank " + std::to_string(rank));
            // The status line belongs to the day on show, so the result of an older queued run
            // goes only to the log.
            if (runDate == date) SetStatus("RANK " + std::to_string(rank) + "  -  YOUR BEST " + std::to_string(best));
            continue;
        }
        // These three codes settle the matter. Others, such as 500, keep the run for later.
        if (www->result() == WebRequest::Result::ProtocolError && (status == 400 || status == 403 || status == 422)) {
            // Refused for good (by the verifier or a rule): it is not sent again.
            const std::string reason = parsed ? answer.value("reason", std::string()) : std::string();
            Debug::Log("Daily: run of " + runDate + " refused: " + OneLine(reason));
            pending.erase(pending.begin());
            SavePending(pending);
            std::string shown;
            // The reason is outside text: only printable ASCII reaches the screen, at most 60
            // characters.
            for (char c : reason)
                if (c >= 32 && c < 127 && shown.size() < 60) shown += c;
            if (runDate == date) SetStatus("NOT ON THE BOARD: " + shown);
            continue;
        }
        // Away, busy or failing: the run stays in the store and goes next time.
        Debug::Log("Daily: the board did not answer (" +
                   (www->error().empty() ? std::to_string(status) : www->error()) + "); " +
                   std::to_string(pending.size()) + " run(s) kept");
        SetStatus("OFFLINE: YOUR RUN IS KEPT AND GOES LATER");
        // Leaves the loop, as the same run is still first in the queue and would be sent again at
        // once.
        break;
    }
    sending_ = false;
    // An open board is fetched again so that it can show the runs just sent.
    if (boardPanel && boardPanel->activeSelf()) StartCoroutine(FetchBoard());
}

void DailyBoard::ShowBoard() {
    if (underPanel) underPanel->SetActive(false);
    if (boardPanel) boardPanel->SetActive(true);
    StartCoroutine(FetchBoard());
}

void DailyBoard::HideBoard() {
    if (boardPanel) boardPanel->SetActive(false);
    if (underPanel) underPanel->SetActive(true);
}

Routine DailyBoard::FetchBoard() {
    if (boardTitle) boardTitle->SetText("BOARD " + date);
    const std::string id = PlayerPrefs::GetString(StoreKeys::kDailyPlayerId, "");
    std::string url = baseUrl + "v1/daily/" + date + "/board?limit=10";
    // Without an id the player has not been on the board yet, so no neighbours are asked for.
    auto www = WebRequest::Get(url + (id.empty() ? "" : "&around=" + UrlEncode(id)));
    // The trace and the log show the address without the player's id.
    www->secretQueryKeys = {"around"};
    www->maxBytes = 32 * 1024;
    co_await www;
    Json answer;
    JsonInput reader;
    if (www->result() != WebRequest::Result::Success || !reader.Parse(www->text(), answer) || !answer.is_object()) {
        // The message takes the first row and the others are emptied, so no rows from an earlier
        // fetch stay beside it.
        for (size_t i = 0; i < topRows.size(); ++i)
            if (topRows[i]) topRows[i]->SetText(i == 0 ? "THE BOARD IS NOT ANSWERING" : "");
        for (Text* t : aroundRows)
            if (t) t->SetText("");
        co_return;
    }
    // Goes by the rows, not the list: with 3 entries for 10 rows, the last 7 are emptied.
    // Something that is not an array empties them all.
    auto fill = [](const std::vector<Text*>& rows, const Json& list) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i]) continue;
            if (!list.is_array() || i >= list.size() || !list[i].is_object()) {
                rows[i]->SetText("");
                continue;
            }
            const Json& e = list[i];
            const long long rank = e.value("rank", 0LL), score = e.value("score", 0LL);
            const bool you = e.value("you", false);
            rows[i]->SetText(std::to_string(rank) + ".  " + Shown(e.value("name", std::string())) + "  " +
                             std::to_string(score) + (you ? "  < YOU" : ""));
            // Set both ways because the rows are reused: one that was the player's must turn white
            // again when another takes its place.
            rows[i]->color = you ? Color{1.f, 0.86f, 0.2f, 1} : Color{1, 1, 1, 1};
        }
    };
    fill(topRows, answer.contains("top") ? answer["top"] : Json::array());
    fill(aroundRows, answer.contains("around") ? answer["around"] : Json::array());
}

}  // namespace tb
