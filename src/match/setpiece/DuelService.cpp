/*
 * Keeps the duels of this device as one JSON array in the player preferences and builds and reads
 * the requests of the duel service. Each change loads the whole list, alters it and writes it
 * back, so callers work on copies and must save them for a change to last. Requests go through
 * Sent, which notes the newest one in awaiting, and Read sorts each answer into accepted, refused
 * or unanswered, on which the caller's retry depends.
 */
#include "match/setpiece/DuelService.h"

#include <algorithm>
#include <cctype>

#include "platform/core/JsonInput.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/net/Http.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {

// The keys must match those FromJson reads, or duels already on a device lose the field.
Json ToJson(const KeptDuel& d) {
    return Json{{"code", d.code},     {"short", d.shortCode}, {"role", d.role},
                {"secret", d.secret}, {"seed", d.seed},       {"names", {{"a", d.nameA}, {"b", d.nameB}}},
                {"state", d.state},   {"seen", d.resultSeen}, {"pending", d.pending}};
}

bool FromJson(const Json& j, KeptDuel& d) {
    if (!j.is_object()) return false;
    d.code = DuelService::Text(j, "code");
    d.role = DuelService::Text(j, "role");
    d.secret = DuelService::Text(j, "secret");
    // An entry without a code, a valid role and a secret is useless, as no request could be made
    // for it. The other fields get defaults.
    if (d.code.empty() || (d.role != "a" && d.role != "b") || d.secret.empty()) return false;
    d.shortCode = DuelService::Text(j, "short");
    d.seed = j.contains("seed") && j["seed"].is_number_unsigned() ? j["seed"].get<uint64_t>() : 1;
    if (j.contains("names")) {
        d.nameA = DuelService::Text(j["names"], "a");
        d.nameB = DuelService::Text(j["names"], "b");
    }
    d.state = DuelService::Text(j, "state");
    d.resultSeen = j.value("seen", false);
    // Forced to an array, since the sending loop takes pending[0] and erases from the front.
    d.pending = j.contains("pending") && j["pending"].is_array() ? j["pending"] : Json::array();
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The step as posted: the kept body with the role's secret; a refusal kept with it is not sent.
std::string StepBody(const KeptDuel& d, const Json& step) {
    Json body = step;
    body.erase("refused");
    body["role"] = d.role;
    body["secret"] = d.secret;
    return body.dump();
}
// The text shown in place of StepBody's: the secret is masked and the shots or keep are reduced to
// their size.
std::string StepShown(const KeptDuel& d, const Json& step) {
    Json shown = {{"role", d.role}, {"secret", "***"}, {"kind", DuelService::Text(step, "kind")}};
    if (step.contains("index")) shown["index"] = step["index"];
    shown["input"] = "(" + std::to_string(step.dump().size()) + " bytes)";
    return shown.dump();
}
}  // namespace

std::string DuelService::StepName(const Json& step) {
    return DuelService::Text(step, "kind") == "keep" ? "keep " + std::to_string(step.value("index", 0) + 1) : "shots";
}

// A missing key, another type and a non-object all give an empty string, so callers need just one
// test.
std::string DuelService::Text(const Json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// A 4xx answer is a refusal with a reason. A 503, a lost connection or a success whose body is not
// a JSON object sets neither ok nor refused, which callers show as the service not answering.
DuelAnswer DuelService::Read(const WebRequest& w) {
    DuelAnswer a;
    a.status = w.responseCode();
    JsonInput reader;
    Json j;
    const bool parsed = reader.Parse(w.text(), j) && j.is_object();
    if (parsed) a.body = j;
    if (w.result() == WebRequest::Result::Success && parsed) {
        a.ok = true;
        return a;
    }
    if (w.result() == WebRequest::Result::ProtocolError && a.status >= 400 && a.status < 500) {
        a.refused = true;
        a.why = Text(a.body, "reason");
        if (a.why.empty()) a.why = std::to_string(a.status) + " " + HttpReason(a.status);
        return a;
    }
    a.why = w.error().empty() ? std::to_string(a.status) + " " + HttpReason(a.status) : w.error();
    return a;
}

// Replaces a kept duel in its place; one that is not in the list is not added, which is Keep's
// work.
void DuelService::SaveOne(const KeptDuel& d) {
    auto all = Kept();
    for (KeptDuel& k : all)
        if (k.code == d.code) k = d;
    SaveKept(all);
}

std::shared_ptr<WebRequest> DuelService::Sent(std::shared_ptr<WebRequest> w) {
    // Limits an answer to 262,144 bytes.
    w->maxBytes = 256 * 1024;
    awaiting = w;
    return w;
}

std::shared_ptr<WebRequest> DuelService::StateRequest(const std::string& base, const KeptDuel& d) {
    auto w =
        WebRequest::Get(base + "v1/duels/" + UrlEncode(d.code) + "?role=" + d.role + "&secret=" + UrlEncode(d.secret));
    // The trace and the log show the address without the secret.
    w->secretQueryKeys = {"secret"};
    return Sent(w);
}

std::shared_ptr<WebRequest> DuelService::StepRequest(const std::string& base, const KeptDuel& d, const Json& step) {
    return Sent(
        WebRequest::PostJson(base + "v1/duels/" + UrlEncode(d.code) + "/steps", StepBody(d, step), StepShown(d, step)));
}

void DuelService::TakeNames(KeptDuel& d, const Json& state) {
    if (!state.contains("names") || !state["names"].is_object()) return;
    const std::string a = Text(state["names"], "a"), b = Text(state["names"], "b");
    // An empty name does not wipe a known one, as b's is empty until someone has joined.
    if (!a.empty()) d.nameA = a;
    if (!b.empty()) d.nameB = b;
}

std::vector<KeptDuel> DuelService::Kept() {
    std::vector<KeptDuel> out;
    Json j;
    JsonInput reader;
    const std::string text = PlayerPrefs::GetString(StoreKeys::kDuelsKept, "");
    if (text.empty() || !reader.Parse(text, j) || !j.is_array()) return out;
    // Entries that cannot be read are skipped one by one, so they do not cost the player the other
    // duels; the next save leaves them out.
    for (const Json& e : j) {
        KeptDuel d;
        if (FromJson(e, d)) out.push_back(std::move(d));
    }
    return out;
}

void DuelService::SaveKept(const std::vector<KeptDuel>& duels) {
    Json j = Json::array();
    for (const KeptDuel& d : duels) j.push_back(ToJson(d));
    PlayerPrefs::Store().secretKeys.insert(StoreKeys::kDuelsKept);
    PlayerPrefs::SetString(StoreKeys::kDuelsKept, j.dump());
    PlayerPrefs::Save();
}

// The duel goes to the front and replaces any with the same code, so the list runs from newest to
// oldest.
void DuelService::Keep(const KeptDuel& duel) {
    auto all = Kept();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const KeptDuel& k) { return k.code == duel.code; }),
              all.end());
    all.insert(all.begin(), duel);
    // The oldest go first, a finished one already seen before one still being played.
    while (all.size() > kMaxKept) {
        auto seen = std::find_if(all.rbegin(), all.rend(), [](const KeptDuel& k) { return k.resultSeen; });
        // Searching from the back finds the oldest seen duel. A reverse iterator's base is one
        // past its element, so std::next(seen).base() points at the element itself: with seen
        // duels at 1 and 2, the one at 2 goes.
        all.erase(seen != all.rend() ? std::next(seen).base() : all.end() - 1);
    }
    SaveKept(all);
}

// A long code must match exactly, a short one in either case. out is untouched when nothing
// matches, so a caller's copy stays usable.
bool DuelService::Find(const std::string& code, KeptDuel& out) {
    for (const KeptDuel& d : Kept())
        if (d.code == code || (!d.shortCode.empty() && d.shortCode == Upper(code))) {
            out = d;
            return true;
        }
    return false;
}

std::string DuelService::ShownReason(const std::string& reason) {
    std::string shown;
    // Keeps printable ASCII and at most 60 characters, so a service's text fits the status line.
    for (char c : reason)
        if (c >= 32 && c < 127 && shown.size() < 60)
            shown += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return shown;
}

}  // namespace tb
