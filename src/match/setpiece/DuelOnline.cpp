/*
 * Plays one side of an online duel as a chain of scene loads. The requests' coroutines ask the
 * service what is due, put the half's settings into static state and load DuelScene; the next
 * scene's Start reads that state to label the half, and Update watches the recordings for its end.
 * A finished half becomes a pending step in the local store before anything is sent, and Continue
 * then posts the pending steps and asks for the duel's state again. Whatever must outlive a scene
 * is static or kept by DuelService, while busy_, stepSent_ and the name fields belong to one
 * screen.
 */
#include "match/setpiece/DuelOnline.h"

#include <algorithm>
#include <cctype>

#include "match/daily/DailyBoard.h"
#include "match/setpiece/DuelService.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/setpiece/SoundManager.h"
#include "platform/core/JsonInput.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/input/Input.h"
#include "platform/net/Http.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

// Lower case passes too, so a caller that needs the upper-case form, as Join does, converts it
// itself. "abc234" is a short code, "abc230" is not, because 0 is outside the alphabet. The cast
// to unsigned char is needed because toupper is undefined for negative char values.
bool DuelOnline::IsShortCode(const std::string& code) {
    const std::string alphabet = kShortAlphabet;
    return code.size() == kShortLength && std::all_of(code.begin(), code.end(), [&](char c) {
               return alphabet.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) !=
                      std::string::npos;
           });
}

std::string DuelOnline::ResultLine(const KeptDuel& d, int goalsA, int goalsB) {
    // A tie is named as the duel against the computer names it.
    if (goalsA == goalsB) return "Duel";
    return DailyBoard::Shown(goalsA > goalsB ? d.nameA : d.nameB) + " WINS";
}

// ---- the session across the duel's scenes ----

void DuelOnline::JoinOnStart(const std::string& code) { joinOnStart = code; }

// Nothing is sent here: the code waits in a static until the next duel scene's Start takes it.
void DuelOnline::Resume(const std::string& code) { resumeCode = code; }

// Update clears mode_ as soon as a played half is turned into a step, so stepping ends there even
// though onlineHalfTurn still holds the turn.
bool DuelOnline::Stepping() { return mode_ != Mode::None && SimpleMatchLogic::onlineHalfTurn >= 0; }

bool DuelOnline::KeepingHalf() { return DuelKeepRecording::active && !DuelKeepRecording::complete; }

std::shared_ptr<WebRequest> DuelOnline::Awaiting() {
    // A reference to the service's own slot, so the reset below empties that slot. The coroutine
    // that sent the request holds its own shared pointer and can still read the answer.
    auto& w = DuelService::awaiting;
    if (w && w->isDone()) w.reset();
    return w;
}

// ---- the duel screen ----

void DuelOnline::Awake() {
    // The kept duels hold each role's secret, so their key is listed as secret before this screen
    // touches them. SaveKept lists it too, but a session that just reads the duels would not get
    // there.
    PlayerPrefs::Store().secretKeys.insert(StoreKeys::kDuelsKept);
    name_ = PlayerPrefs::GetString(StoreKeys::kDuelPlayerName, "");
    // The name the daily board knows is the player's name here too.
    if (name_.empty()) name_ = PlayerPrefs::GetString(StoreKeys::kDailyPlayerName, "");
}

// Takes the first of three cases: a code to join, a kept duel to go on with, or a half whose
// statics an earlier scene has set. The first two return early, because the half's captions and
// status have no meaning until Continue has chosen one.
void DuelOnline::Start() {
    stepSent_ = false;
    if (namePanel) namePanel->SetActive(false);
    if (codePanel) codePanel->SetActive(false);
    if (waitPanel) waitPanel->SetActive(false);
    if (seeEveryShotButton) seeEveryShotButton->SetActive(false);
    if (outcomeText) outcomeText->SetText("");
    // Worked out before the codes below are cleared, otherwise a join or a resume would look like
    // an offline game and leave the challenge buttons showing.
    const bool online = !joinOnStart.empty() || !resumeCode.empty() || mode_ != Mode::None;
    if (online)
        for (GameObject* g : offlineOnly)
            if (g) g->SetActive(false);
    if (!joinOnStart.empty()) {
        // Copied and cleared before use: the code is static, so leaving it set would make the next
        // scene of the same duel join again instead of playing its half.
        const std::string code = joinOnStart;
        joinOnStart.clear();
        if (NeedName()) {
            // The join is put off until NameOk, which reads these two fields: afterName_ false
            // with a code set means join, not create.
            joinCode_ = code;
            afterName_ = false;
            return;
        }
        StartCoroutine(Join(code));
        return;
    }
    if (!resumeCode.empty()) {
        const std::string code = resumeCode;
        resumeCode.clear();
        StartCoroutine(Continue(code));
        return;
    }
    // Turns count from 0 inside and from 1 on screen, so half turn 0 reads "SHOT 1 OF 5".
    const int turn = SimpleMatchLogic::onlineHalfTurn + 1;
    KeptDuel d;
    DuelService::Find(code_, d);
    // An online half names the two players; its score is the service's, shown at the end.
    if (logic && mode_ != Mode::None) {
        // Outside a replay, a shoots when this player shoots as a or keeps as b. For b keeping,
        // the mode test and the role test are both false, so they are equal and aShoots is true.
        // In a replay the even halves are a's.
        const bool aShoots =
            mode_ == Mode::Replay ? replayIndex % 2 == 0 : (mode_ == Mode::Shooting) == (d.role == "a");
        if (logic->_captionMe) logic->_captionMe->SetText(DailyBoard::Shown(aShoots ? d.nameA : d.nameB));
        if (logic->_captionAI) logic->_captionAI->SetText(DailyBoard::Shown(aShoots ? d.nameB : d.nameA));
        for (Text* t : {logic->textCountGoalMe, logic->textCountGoalAI})
            if (t) t->SetText("-");
    }
    const std::string friendName = DailyBoard::Shown(d.role == "a" ? d.nameB : d.nameA);
    switch (mode_) {
        case Mode::Shooting: SetStatus("SHOT " + std::to_string(turn) + " OF 5"); break;
        case Mode::Keeping:
            SetStatus("KEEP " + std::to_string(turn) + " OF 5: " + (friendName.empty() ? "YOUR FRIEND" : friendName) +
                      " SHOOTS");
            break;
        case Mode::Replay: {
            const bool aShoots = replayIndex % 2 == 0;
            SetStatus("TURN " + std::to_string(turn) + ": " + DailyBoard::Shown(aShoots ? d.nameA : d.nameB) +
                      " SHOOTS");
            break;
        }
        case Mode::None: break;
    }
}

// Turns the end of a half into the next action, once per scene. The complete flags stay set after
// the half, so without the stepSent_ latch a replay would start NextReplay again on each frame of
// its pause.
void DuelOnline::Update() {
    if (stepSent_) return;
    if (mode_ == Mode::Shooting && DuelShotsRecording::complete) {
        stepSent_ = true;
        Json step = {{"kind", "shots"}, {"shots", Json::array()}};
        // The shots are copied into the step before the recording is stopped, as the list is
        // static and StartShooting empties it for the next half.
        for (const DuelShot& s : DuelShotsRecording::shots) step["shots"].push_back(Json(DuelShotJson(s)));
        DuelShotsRecording::Stop();
        DuelShotsRecording::active = false;
        mode_ = Mode::None;
        // Saved before it is sent: if the request fails or the game closes, the step is still in
        // the store and the next Continue sends it.
        AddPending(code_, step);
        StartCoroutine(Continue(code_));
    } else if (mode_ == Mode::Keeping && DuelKeepRecording::complete) {
        stepSent_ = true;
        Json step = {{"kind", "keep"},
                     {"index", SimpleMatchLogic::onlineHalfTurn},
                     {"keep", Json(DuelKeepJson(DuelKeepRecording::keep))}};
        DuelKeepRecording::active = false;
        mode_ = Mode::None;
        AddPending(code_, step);
        StartCoroutine(Continue(code_));
    } else if (mode_ == Mode::Replay && DuelKeepRecording::complete) {
        stepSent_ = true;
        StartCoroutine(NextReplay());
    }
}

void DuelOnline::SetStatus(const std::string& text) {
    if (statusText) statusText->SetText(text);
}

// Returns true when the caller must stop and leave the rest to NameOk. Callers therefore set
// afterName_, and joinCode_ for a join, before they call this or right after it returns.
bool DuelOnline::NeedName() {
    if (!name_.empty()) return false;
    if (nameText) nameText->SetText("");
    if (namePanel) namePanel->SetActive(true);
    if (codePanel) codePanel->SetActive(false);
    SetStatus("CHOOSE YOUR NAME FOR THE DUEL");
    return true;
}

void DuelOnline::ChallengePressed() {
    // Ignored while a request is on its way or a half is being played, since either would be
    // overwritten by a second duel's state.
    if (busy_ || mode_ != Mode::None) return;
    if (SoundManager::share) SoundManager::share->onClick_Button();
    afterName_ = true;
    if (NeedName()) return;
    StartCoroutine(Create());
}

void DuelOnline::ShowCodePanel() {
    if (busy_ || mode_ != Mode::None) return;
    if (codeText) codeText->SetText("");
    if (codePanel) codePanel->SetActive(true);
    if (SoundManager::share) SoundManager::share->onClick_Button();
}

void DuelOnline::HideCodePanel() {
    if (codePanel) codePanel->SetActive(false);
}

void DuelOnline::CodeKey(char c) {
    if (!codeText) return;
    const std::string n = codeText->text();
    // Just the length is limited while typing; CodeJoin checks the characters.
    if (n.size() < kShortLength) codeText->SetText(n + c);
}

void DuelOnline::CodeDelete() {
    // The empty test also guards pop_back, which is undefined on an empty string.
    if (!codeText || codeText->text().empty()) return;
    std::string n = codeText->text();
    n.pop_back();
    codeText->SetText(n);
}

void DuelOnline::CodeJoin() {
    if (!codeText || busy_) return;
    const std::string code = codeText->text();
    if (!IsShortCode(code)) {
        SetStatus("THE CODE HAS 6 LETTERS AND DIGITS");
        return;
    }
    HideCodePanel();
    for (GameObject* g : offlineOnly)
        if (g) g->SetActive(false);
    afterName_ = false;
    // Set before NeedName, because NameOk may be what carries the join on after this method has
    // returned.
    joinCode_ = code;
    if (NeedName()) return;
    StartCoroutine(Join(code));
}

void DuelOnline::NameKey(char c) {
    if (!nameText) return;
    const std::string n = nameText->text();
    if (n.size() < 16) nameText->SetText(n + c);
}

void DuelOnline::NameDelete() {
    if (!nameText || nameText->text().empty()) return;
    std::string n = nameText->text();
    n.pop_back();
    nameText->SetText(n);
}

void DuelOnline::NameOk() {
    if (!nameText) return;
    const std::string n = nameText->text();
    // A refused name leaves the panel open and name_ unchanged, so the player can correct it. An
    // allowed one is saved at once and later duels skip the panel.
    if (!DailyBoard::NameAllowed(n)) {
        SetStatus("3 TO 16 LETTERS, DIGITS, SPACES, - OR _");
        return;
    }
    name_ = n;
    PlayerPrefs::SetString(StoreKeys::kDuelPlayerName, name_);
    PlayerPrefs::Save();
    if (namePanel) namePanel->SetActive(false);
    SetStatus("");
    // Goes on with what the name was asked for: making a duel, or joining the code that was put
    // aside.
    if (afterName_) StartCoroutine(Create());
    else if (!joinCode_.empty()) StartCoroutine(Join(joinCode_));
}

// Works on a fresh copy from the store and appends at the end, which gives Continue its
// oldest-first order. A code that is not kept changes nothing.
void DuelOnline::AddPending(const std::string& code, const Json& step) {
    KeptDuel d;
    if (!DuelService::Find(code, d)) return;
    d.pending.push_back(step);
    DuelService::SaveOne(d);
}

// Puts the shared statics back to offline play; onlineHalfTurn of -1 makes Stepping false. It
// leaves code_ alone, because the replay started from the result panel still looks the duel up by
// it.
void DuelOnline::EndOnline() {
    mode_ = Mode::None;
    SimpleMatchLogic::onlineHalfTurn = -1;
    DuelShotsRecording::Stop();
    DuelShotsRecording::active = false;
    DuelKeepRecording::active = false;
    DuelKeepRecording::replay = false;
}

// ---- the duel's requests ----

Routine DuelOnline::Create() {
    if (busy_) co_return;
    // Set before the first wait, so a second press during the request finds it and returns.
    busy_ = true;
    for (GameObject* g : offlineOnly)
        if (g) g->SetActive(false);
    SetStatus("MAKING THE DUEL...");
    // The body is given twice because PostJson also takes a version to show. A name needs no
    // masking, unlike the secret in a step, for which DuelService builds a separate text.
    auto www = DuelService::Sent(
        WebRequest::PostJson(baseUrl + "v1/duels", Json{{"name", name_}}.dump(), Json{{"name", name_}}.dump()));
    co_await www;
    const DuelAnswer a = DuelService::Read(*www);
    busy_ = false;
    KeptDuel d;
    d.code = DuelService::Text(a.body, "code");
    d.shortCode = DuelService::Text(a.body, "short");
    d.role = DuelService::Text(a.body, "role");
    d.secret = DuelService::Text(a.body, "secret");
    // The duel is kept only when the answer has all that later requests and halves need. The maker
    // must be a, and the secret goes into each state request and step.
    if (!a.ok || d.code.empty() || d.role != "a" || d.secret.empty() || !a.body["seed"].is_number_unsigned()) {
        Debug::Log("Duel online: no duel made (" + OneLine(a.why) + ")");
        SetStatus(a.refused ? "NO DUEL: " + DuelService::ShownReason(a.why) : "THE DUEL SERVICE IS NOT ANSWERING");
        for (GameObject* g : offlineOnly)
            if (g) g->SetActive(true);
        co_return;
    }
    d.seed = a.body["seed"].get<uint64_t>();
    d.nameA = name_;
    d.state = "a_shoots";
    // Kept before the scene changes, since the next scene finds the duel by its code. No state
    // request is needed first: a new duel begins with a's shots.
    DuelService::Keep(d);
    Debug::Log("Duel online: made, short code " + d.shortCode);
    StartShooting(d);
}

// Turns a short code into the long one with a first request, then joins with a second; a long code
// goes straight to the join. The parameter is a copy because the coroutine outlives the caller's
// string.
Routine DuelOnline::Join(std::string code) {
    if (busy_) co_return;
    busy_ = true;
    // NameOk passes joinCode_ itself, so this clear would empty the code if it were taken by
    // reference.
    joinCode_.clear();
    SetStatus("FINDING THE DUEL...");
    std::string shortCode;
    if (IsShortCode(code)) {
        shortCode = code;
        for (char& ch : shortCode) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        auto www = DuelService::Sent(WebRequest::Get(baseUrl + "v1/duels/short/" + shortCode));
        co_await www;
        const DuelAnswer a = DuelService::Read(*www);
        code = DuelService::Text(a.body, "code");
        if (!a.ok || code.empty()) {
            busy_ = false;
            Debug::Log("Duel online: no duel of short code " + shortCode + " (" + OneLine(a.why) + ")");
            SetStatus(a.refused ? "NO DUEL " + shortCode + ": " + DuelService::ShownReason(a.why)
                                : "THE DUEL SERVICE IS NOT ANSWERING");
            co_return;
        }
    }
    KeptDuel d;
    // This also catches a challenger who types their own code: the kept duel has role a, and play
    // goes on as a instead of joining as b.
    if (DuelService::Find(code, d)) {
        // Joined already (on this device): the duel goes on where it is.
        busy_ = false;
        // busy_ has to be false by now, because Continue returns at once while it is set.
        StartCoroutine(Continue(d.code));
        co_return;
    }
    auto www = DuelService::Sent(WebRequest::PostJson(baseUrl + "v1/duels/" + UrlEncode(code) + "/join",
                                                      Json{{"name", name_}}.dump(), Json{{"name", name_}}.dump()));
    co_await www;
    const DuelAnswer a = DuelService::Read(*www);
    busy_ = false;
    d.code = code;
    d.shortCode = shortCode;
    d.role = DuelService::Text(a.body, "role");
    d.secret = DuelService::Text(a.body, "secret");
    // The joining player must come back as b with a secret and a seed; without them nothing is
    // kept and the duel can be joined by a new try.
    if (!a.ok || d.role != "b" || d.secret.empty() || !a.body["seed"].is_number_unsigned()) {
        Debug::Log("Duel online: not joined (" + OneLine(a.why) + ")");
        SetStatus(a.refused ? "NOT JOINED: " + DuelService::ShownReason(a.why) : "THE DUEL SERVICE IS NOT ANSWERING");
        co_return;
    }
    d.seed = a.body["seed"].get<uint64_t>();
    // The challenger's name is not known yet; Continue fills it in from the service's state.
    d.nameB = name_;
    d.state = "b_keeps";
    DuelService::Keep(d);
    Debug::Log("Duel online: joined as b");
    StartCoroutine(Continue(d.code));
}

// Does one pass over the duel: empties the queue of pending steps, asks the service for the state,
// then starts a half or shows a waiting, expired or result screen. Each way out after busy_ is set
// must clear it, or the screen's buttons would stay dead.
Routine DuelOnline::Continue(std::string code) {
    if (busy_) co_return;
    KeptDuel d;
    if (!DuelService::Find(code, d)) {
        SetStatus("THIS DUEL IS NOT ON THIS DEVICE");
        co_return;
    }
    busy_ = true;
    code_ = d.code;
    // Steps the service has not answered go first, oldest first.
    while (!d.pending.empty()) {
        // A copy, because d is read again from the store after the wait and its first pending step
        // is then erased, while the step's kind and index are still needed.
        const Json step = d.pending[0];
        SetStatus(DuelService::Text(step, "kind") == "keep" ? "SENDING YOUR KEEP..." : "SENDING YOUR SHOTS...");
        auto www = DuelService::StepRequest(baseUrl, d, step);
        co_await www;
        const DuelAnswer a = DuelService::Read(*www);
        // Read again after the wait, so that SaveOne writes back the duel as it is now and not as
        // it was before the request.
        DuelService::Find(code, d);
        if (a.ok) {
            // A step leaves the queue only once it is accepted. If the game closes before this
            // save, the step is sent again, which the service takes as the same one.
            d.pending.erase(d.pending.begin());
            d.state = DuelService::Text(a.body, "state");
            DuelService::SaveOne(d);
            Debug::Log("Duel online: sent " + DuelService::StepName(step));
            if (DuelService::Text(step, "kind") == "keep") {
                const std::string outcome = DuelService::Text(a.body, "outcome");
                const int index = step.value("index", 0);
                Debug::Log("Duel online: keep " + std::to_string(index + 1) + " " + outcome);
                // The game's own banner has shown how the kept shot ended; the service decides, and its
                // outcome shows over it only where it is another, or for a keep sent again from an earlier play.
                const bool seenHere = logic && logic->halfDecided();
                // If the banner showed a goal and the service says "goal", both sides are true and
                // no text appears. If the service says otherwise, they differ and "NO GOAL" shows.
                // With no half decided in this scene, the outcome is shown whatever it is.
                if (outcomeText && (!seenHere || (outcome == "goal") != logic->halfGoal()))
                    outcomeText->SetText(outcome == "goal" ? "GOAL!" : "NO GOAL");
                SetStatus("");
                // Leaves the outcome readable before the next step or scene. busy_ is still true,
                // so presses during the pause do nothing.
                co_await WaitForSeconds{2.5f};
                if (outcomeText) outcomeText->SetText("");
            }
            continue;
        }
        busy_ = false;
        if (a.refused) {
            // Refused: the step stays on this device with the reason; it goes again on the next start.
            d.pending[0]["refused"] = a.why;
            DuelService::SaveOne(d);
            Debug::Log("Duel online: " + DuelService::StepName(step) + " refused (" + std::to_string(a.status) +
                       "): " + OneLine(a.why));
            SetStatus("REFUSED: " + DuelService::ShownReason(a.why));
        } else {
            Debug::Log("Duel online: the service did not answer (" + OneLine(a.why) + "); " +
                       std::to_string(d.pending.size()) + " step(s) kept");
            SetStatus(std::string(DuelService::Text(step, "kind") == "keep"
                                      ? "OFFLINE: YOUR KEEP IS KEPT AND GOES LATER"
                                      : "OFFLINE: YOUR SHOTS ARE KEPT AND GO LATER"));
        }
        // Stops at the first step that fails, even with more waiting, so a later step cannot
        // overtake an earlier one.
        EndOnline();
        co_return;
    }
    // What is due now.
    auto www = DuelService::StateRequest(baseUrl, d);
    co_await www;
    const DuelAnswer a = DuelService::Read(*www);
    busy_ = false;
    DuelService::Find(code, d);
    if (!a.ok) {
        Debug::Log("Duel online: no state (" + OneLine(a.why) + ")");
        SetStatus(a.refused ? DuelService::ShownReason(a.why) : "THE DUEL SERVICE IS NOT ANSWERING");
        EndOnline();
        co_return;
    }
    const std::string state = DuelService::Text(a.body, "state");
    d.state = state;
    DuelService::TakeNames(d, a.body);
    DuelService::SaveOne(d);
    Debug::Log("Duel online: state " + state);
    // The two end states are tested before the turn, because a duel that is over would otherwise
    // fall through to the waiting panel or to a half.
    if (state == "finished") {
        ShowResult(d, a.body);
        co_return;
    }
    if (state == "expired") {
        SetStatus("THIS DUEL HAS EXPIRED");
        EndOnline();
        co_return;
    }
    if (DuelService::Text(a.body, "turn_of") != d.role) {
        ShowWaiting(d);
        co_return;
    }
    if (state == "a_shoots" || state == "b_shoots") {
        StartShooting(d);
        co_return;
    }
    // A keeping half: the one shot to keep now, asked for as the half begins.
    const Json& next = a.body.contains("next_shot") ? a.body["next_shot"] : Json();
    DuelShot shot;
    std::string reason;
    // A missing index or turn becomes null and fails the range test. With 5 turns, 0 to 4 pass.
    // The order matters: the shot is parsed only after it is known to exist, and the get calls
    // below rely on both numbers being integers.
    if (!next.is_object() || !next.contains("shot") || !IsIntegerIn(next.value("index", Json()), 0, kDuelTurns - 1) ||
        !IsIntegerIn(next.value("turn", Json()), 0, kDuelTurns - 1) || !ParseDuelShot(next["shot"], shot, reason)) {
        Debug::Log("Duel online: no shot to keep (" + OneLine(reason) + ")");
        SetStatus("THE SHOT TO KEEP DID NOT COME");
        EndOnline();
        co_return;
    }
    StartKeeping(d, next["index"].get<int>(), next["turn"].get<int>(), shot);
}

// All statics are set before LoadScene, as the new scene's Start and Update read them. A complete
// flag left from an earlier duel would make Update send the emptied list at once.
void DuelOnline::StartShooting(const KeptDuel& d) {
    code_ = d.code;
    mode_ = Mode::Shooting;
    DuelKeepRecording::active = false;
    DuelShotsRecording::active = true;
    DuelShotsRecording::complete = false;
    DuelShotsRecording::shots.clear();
    SimpleMatchLogic::onlineHalfTurn = 0;
    SimpleMatchLogic::onlineSeed = d.seed;
    Debug::Log("Duel online: " + d.role + " shoots five");
    Engine::Current().LoadScene("DuelScene");
}

void DuelOnline::StartKeeping(const KeptDuel& d, int index, int turn, const DuelShot& shot) {
    (void)index;
    code_ = d.code;
    mode_ = Mode::Keeping;
    DuelShotsRecording::active = false;
    DuelKeepRecording::shot = shot;
    // Recording is on with replay off, which sets a keep to be played apart from one shown again.
    // complete is cleared so that Update waits for this keep and does not queue the last one.
    DuelKeepRecording::active = true;
    DuelKeepRecording::replay = false;
    DuelKeepRecording::complete = false;
    SimpleMatchLogic::onlineHalfTurn = turn;
    SimpleMatchLogic::onlineSeed = d.seed;
    Debug::Log("Duel online: " + d.role + " keeps shot " + std::to_string(turn + 1));
    Engine::Current().LoadScene("DuelScene");
}

// The challenger sees "YOUR FRIEND" until the service has given b's name, and the name after that.
void DuelOnline::ShowWaiting(const KeptDuel& d) {
    EndOnline();
    SetStatus("");
    if (waitTitle)
        waitTitle->SetText(d.role == "a" && d.nameB.empty()
                               ? "WAITING FOR YOUR FRIEND"
                               : "WAITING FOR " + DailyBoard::Shown(d.role == "a" ? d.nameB : d.nameA));
    if (waitInvite) waitInvite->SetActive(d.role == "a");
    if (waitCode) waitCode->SetText(d.shortCode);
    if (waitLink) waitLink->SetText(baseUrl + "play/?duel=" + d.code);
    if (waitPanel) waitPanel->SetActive(true);
    Debug::Log("Duel online: waiting for " + std::string(d.role == "a" ? "b" : "a"));
}

void DuelOnline::ShowResult(const KeptDuel& kept, const Json& state) {
    EndOnline();
    // A copy that can be marked as seen and saved; the caller's duel stays as it is.
    KeptDuel d = kept;
    const Json score = state.contains("score") ? state["score"] : Json();
    const int a = score.is_object() ? score.value("a", 0) : 0;
    const int b = score.is_object() ? score.value("b", 0) : 0;
    // Held in statics because each replayed half is a new scene, and these lists must last through
    // all ten.
    replayShots = state.contains("shots") ? state["shots"] : Json::object();
    replayKeeps = state.contains("keeps") ? state["keeps"] : Json::object();
    if (logic)
        logic->ShowOnlineResult(ResultLine(d, a, b), DailyBoard::Shown(d.nameA) + "  " + std::to_string(a) + " - " +
                                                         std::to_string(b) + "  " + DailyBoard::Shown(d.nameB));
    for (GameObject* g : offlineResultButtons)
        if (g) g->SetActive(false);
    if (logic)
        for (GameObject* g : {logic->_cpuLevelRow, logic->_twoPlayersButton})
            if (g) g->SetActive(false);
    // Checks just that both players' lists are there; their lengths and contents are checked by
    // StartReplay for each half.
    const bool canReplay = replayShots.is_object() && replayShots.contains("a") && replayShots.contains("b") &&
                           replayKeeps.is_object() && replayKeeps.contains("a") && replayKeeps.contains("b");
    if (seeEveryShotButton) seeEveryShotButton->SetActive(canReplay);
    SetStatus("");
    // Lets DuelService::Keep drop this duel before unfinished ones when the store is full.
    d.resultSeen = true;
    DuelService::SaveOne(d);
    Debug::Log("Duel online: finished " + std::to_string(a) + "-" + std::to_string(b));
}

// ---- every shot again ----

void DuelOnline::SeeEveryShot() {
    if (busy_ || mode_ != Mode::None) return;
    if (SoundManager::share) SoundManager::share->onClick_Button();
    StartReplay(0);
}

// Index 5, for example, is turn 2 with b shooting and a keeping: 5 / 2 is 2 and 5 is odd.
void DuelOnline::StartReplay(int index) {
    // Turn by turn, a's shot (kept by b) and then b's (kept by a).
    const int turn = index / 2;
    const char* shooter = index % 2 == 0 ? "a" : "b";
    const char* keeper = index % 2 == 0 ? "b" : "a";
    DuelShot shot;
    DuelKeep keep;
    std::string reason;
    const Json& shots = replayShots.is_object() && replayShots.contains(shooter) ? replayShots[shooter] : Json();
    const Json& keeps = replayKeeps.is_object() && replayKeeps.contains(keeper) ? replayKeeps[keeper] : Json();
    // Type, then length, then contents, so shots[turn] and keeps[turn] are read only when they
    // exist. All of it comes before the first static is written.
    if (!shots.is_array() || !keeps.is_array() || static_cast<int>(shots.size()) <= turn ||
        static_cast<int>(keeps.size()) <= turn || !ParseDuelShot(shots[turn], shot, reason) ||
        !ParseDuelKeep(keeps[turn], keep, reason)) {
        Debug::Log("Duel online: half " + std::to_string(index + 1) + " cannot be shown (" + OneLine(reason) + ")");
        return;
    }
    KeptDuel d;
    DuelService::Find(code_, d);
    replayIndex = index;
    mode_ = Mode::Replay;
    DuelShotsRecording::active = false;
    DuelKeepRecording::shot = shot;
    // The recorded keep goes into its own field, apart from the keep that a played half sends to
    // the service.
    DuelKeepRecording::replayKeep = keep;
    DuelKeepRecording::replay = true;
    DuelKeepRecording::active = true;
    DuelKeepRecording::complete = false;
    SimpleMatchLogic::onlineHalfTurn = turn;
    SimpleMatchLogic::onlineSeed = d.seed;
    Engine::Current().LoadScene("DuelScene");
}

Routine DuelOnline::NextReplay() {
    co_await WaitForSeconds{2.0f};
    Input::Reset();
    // With 5 turns the halves run from 0 to 9: after half 8 comes 9, and after 9 the sum is 10 and
    // the replay ends.
    if (replayIndex + 1 < 2 * kDuelTurns) {
        StartReplay(replayIndex + 1);
        co_return;
    }
    EndOnline();
    replayIndex = -1;
    // Sends the next scene's Start through Continue, which finds the duel finished and brings the
    // result panel back.
    resumeCode = code_;
    Engine::Current().LoadScene("DuelScene");
}

}  // namespace tb
