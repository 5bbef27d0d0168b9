#pragma once
// The online duel's client on the duel screen: create or join a duel (its store and requests in DuelService),
// shoot five as online halves, keep each of the friend's shots as it flies, send every step (one the service
// has not answered stays kept and goes again; the service stores a step sent twice once), show the service's
// outcomes, the result and every shot again. Each half-turn is a duel scene of its own; what carries from one
// to the next is static here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "match/setpiece/DuelHalf.h"
#include "match/setpiece/DuelService.h"
#include "platform/core/Routine.h"
#include "platform/render/Ui.h"

namespace tb {

class SimpleMatchLogic;

class DuelOnline : public Component {
public:
    // The short code's alphabet (A-Z and 2-9 without 0, O, 1, I) and length.
    static constexpr const char* kShortAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr size_t kShortLength = 6;
    std::string baseUrl = "http://127.0.0.1:8080/";  // ends with "/"

    // The duel screen's parts (the scene builds them).
    SimpleMatchLogic* logic = nullptr;
    std::vector<GameObject*> offlineOnly;  // the challenge and join buttons: hidden while online
    Text* statusText = nullptr;            // errors and what is going on
    Text* outcomeText = nullptr;           // the service's outcome of a kept shot
    GameObject* namePanel = nullptr;
    Text* nameText = nullptr;
    GameObject* codePanel = nullptr;
    Text* codeText = nullptr;
    GameObject* waitPanel = nullptr;
    Text* waitCode = nullptr;
    Text* waitLink = nullptr;
    Text* waitTitle = nullptr;
    GameObject* waitInvite = nullptr;  // the code and the link: for the challenger
    GameObject* seeEveryShotButton = nullptr;
    std::vector<GameObject*> offlineResultButtons;  // restart: not for an online result

    void Awake() override;
    void Start() override;
    void Update() override;

    // "CHALLENGE A FRIEND": the name the first time, then the duel is made and its five shots played.
    void ChallengePressed();
    // The code field: opened by its button, typed on the game's own keys, joined by JOIN.
    void ShowCodePanel();
    void HideCodePanel();
    void CodeKey(char c);
    void CodeDelete();
    void CodeJoin();
    // The name panel's keys.
    void NameKey(char c);
    void NameDelete();
    void NameOk();
    // The result panel's "SEE EVERY SHOT": the ten half-turns again from the recorded shots and keeps.
    void SeeEveryShot();

    // Joins the duel of `code` (long or short) as "b" when the game starts: the first scene is the duel's.
    // The command line's --join-duel and the web page's ?duel= both come here.
    static void JoinOnStart(const std::string& code);
    static inline std::string joinOnStart;
    // Opens the kept duel `code` in the next duel scene and plays what is due (the menu's "YOUR TURN").
    static void Resume(const std::string& code);
    static inline std::string resumeCode;

    // While an online half plays (recorded, kept or shown again) the game steps 1/60 s at a time.
    static bool Stepping();
    // True while a recorded shot is handed to the game's pointer (a keeping half or a replay).
    static bool KeepingHalf();
    // The request the duel waits for, if any: a headless run takes no step until it is answered, so its
    // trace does not depend on how fast the service answers.
    static std::shared_ptr<WebRequest> Awaiting();
    // Whether a code is a short one (6 characters of kShortAlphabet, either case).
    static bool IsShortCode(const std::string& code);

    // The result's words: the winner's name (or a draw) and the score with the names.
    static std::string ResultLine(const KeptDuel& d, int goalsA, int goalsB);

private:
    enum class Mode { None, Shooting, Keeping, Replay };
    static inline Mode mode_ = Mode::None;
    static inline std::string code_;  // the duel being played
    // The replay: every shot and keep of the finished duel, and the half-turn shown now (0 to 9).
    static inline nlohmann::json replayShots, replayKeeps;
    static inline int replayIndex = -1;

    Routine Create();
    Routine Join(std::string code);
    Routine Continue(std::string code);
    Routine SendPending(std::string code, bool thenContinue);
    Routine ShowOutcomeThenContinue(std::string code, std::string outcome, int index);
    Routine NextReplay();
    void StartShooting(const KeptDuel& d);
    void StartKeeping(const KeptDuel& d, int index, int turn, const DuelShot& shot);
    void StartReplay(int index);
    void ShowWaiting(const KeptDuel& d);
    void ShowResult(const KeptDuel& d, const nlohmann::json& state);
    void EndOnline();
    void SetStatus(const std::string& text);
    void AddPending(const std::string& code, const nlohmann::json& step);
    bool NeedName();
    std::string name_;
    bool busy_ = false;       // a request of the duel's is on its way
    bool stepSent_ = false;   // the half's step went to the pending steps
    bool afterName_ = false;  // the name panel was opened to make a duel (else to join)
    std::string joinCode_;    // the code to join once the name is chosen
};

}  // namespace tb
