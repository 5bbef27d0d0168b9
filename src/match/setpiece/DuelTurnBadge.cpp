/*
 * Goes through the kept duels in order and lights the menu button for the first one that needs the
 * player. Start hides the button and, if some duel is still open, launches Check, a coroutine that
 * posts a duel's pending steps before asking for its state and writes changes back through
 * DuelService. Check leaves the chosen duel's code in code_, which Pressed passes to DuelOnline
 * before it loads the scene.
 */
#include "match/setpiece/DuelTurnBadge.h"

#include "match/setpiece/DuelOnline.h"
#include "match/setpiece/DuelService.h"
#include "platform/core/JsonInput.h"
#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/net/Http.h"

namespace tb {

void DuelTurnBadge::Start() {
    if (button) button->SetActive(false);
    bool any = false;
    for (const KeptDuel& d : DuelService::Kept())
        if (!(d.state == "finished" && d.resultSeen) && d.state != "expired") any = true;
    // Nothing kept, nothing asked: the menu of a player who never duelled online sends nothing.
    if (any) StartCoroutine(Check());
}

Routine DuelTurnBadge::Check() {
    // Each d is a copy, so a change lasts only once SaveOne has written it back.
    for (KeptDuel d : DuelService::Kept()) {
        if ((d.state == "finished" && d.resultSeen) || d.state == "expired") continue;
        // Steps kept from a run offline go first.
        while (!d.pending.empty()) {
            // Copied, since the erase below removes the original while the log line still names
            // the step.
            const Json step = d.pending[0];
            auto www = DuelService::StepRequest(baseUrl, d, step);
            co_await www;
            const DuelAnswer a = DuelService::Read(*www);
            if (!a.ok && a.refused) {
                // Refused: kept on this device; the duel's screen says why.
                d.pending[0]["refused"] = a.why;
                DuelService::SaveOne(d);
                Debug::Log("Duel online: " + DuelService::StepName(step) + " refused (" + std::to_string(a.status) +
                           "): " + OneLine(a.why));
                code_ = d.code;
                if (caption) caption->SetText("DUEL: REFUSED");
                if (button) button->SetActive(true);
                co_return;
            }
            if (!a.ok) {
                Debug::Log("Duel online: " + DuelService::StepName(step) + " not sent from the menu (" +
                           OneLine(a.why) + ")");
                co_return;
            }
            // Dropped only after an accepted answer and saved at once: if the first of two steps
            // goes through and the second gets no answer, just the second is posted next time.
            d.pending.erase(d.pending.begin());
            d.state = DuelService::Text(a.body, "state");
            DuelService::SaveOne(d);
            Debug::Log("Duel online: sent " + DuelService::StepName(step));
        }
        auto www = DuelService::StateRequest(baseUrl, d);
        co_await www;
        const DuelAnswer a = DuelService::Read(*www);
        // Away: nothing shown, nothing said on the menu.
        if (!a.ok && !a.refused) co_return;
        // A refusal concerns this duel alone, so the next one is still asked.
        if (!a.ok) continue;
        d.state = DuelService::Text(a.body, "state");
        DuelService::TakeNames(d, a.body);
        DuelService::SaveOne(d);
        const bool mine = DuelService::Text(a.body, "turn_of") == d.role && d.pending.empty();
        const bool result = d.state == "finished" && !d.resultSeen;
        if (!mine && !result) continue;
        code_ = d.code;
        if (caption) caption->SetText(mine ? "YOUR TURN" : "DUEL RESULT");
        if (button) button->SetActive(true);
        Debug::Log(std::string("Duel online: ") + (mine ? "your turn" : "result to see"));
        co_return;
    }
}

void DuelTurnBadge::Pressed() {
    if (code_.empty()) return;
    DuelOnline::Resume(code_);
    Engine::Current().LoadScene("DuelScene");
}

}  // namespace tb
