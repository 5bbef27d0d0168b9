#pragma once
// The daily challenge's side of the board service: every ended run is kept in the store until the service
// has answered it (runs played offline go when it answers again), the player made by the first accepted
// run is kept (id and secret never traced in the clear), the name is asked for once, the bests of the
// last seven days are kept, and the board (the top ten and the player's neighbours) is shown with his rank.
#include <string>
#include <vector>

#include "match/daily/DailyRecord.h"
#include "platform/core/Routine.h"
#include "platform/render/Ui.h"

namespace tb {

class DailyBoard : public Component {
public:
    static constexpr size_t kMaxPending = 50;  // runs kept while the service is away; the oldest go first
    static constexpr int kDaysKept = 7;
    std::string baseUrl = "http://127.0.0.1:8080/";  // ends with "/"
    std::string date;

    GameObject* boardPanel = nullptr;
    // The panel the board opens from: hidden while the board shows (its words would show through the
    // board's box), back when it closes.
    GameObject* underPanel = nullptr;
    Text* statusText = nullptr;  // on the result panel: sending, rank, kept for later
    Text* boardTitle = nullptr;
    std::vector<Text*> topRows;     // ten lines
    std::vector<Text*> aroundRows;  // five lines
    GameObject* namePanel = nullptr;
    Text* nameText = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // A run ended: kept, then sent (after the name is chosen, the first time).
    void OnRun(const DailyRecord& record);
    void ShowBoard();
    void HideBoard();
    // The name panel's keys.
    void NameKey(char c);
    void NameDelete();
    void NameOk();

    // The store's bests: the player's best of `date`, and the days kept.
    static long long BestOf(const std::string& date);
    static void KeepBest(const std::string& date, long long score);
    // The rule the service applies: 3 to 16 letters, digits, spaces, '-' or '_'.
    static bool NameAllowed(const std::string& name);
    // A name from outside made safe to show: only the allowed characters, at most 16.
    static std::string Shown(const std::string& name);

private:
    Routine SendPending();
    Routine FetchBoard();
    void SetStatus(const std::string& text);
    bool sending_ = false;
    std::string name_;
};

}  // namespace tb
