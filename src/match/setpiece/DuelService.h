#pragma once
// The online duel's store and its talk with the service: the duels this player takes part in, kept in the
// store under one key that the trace shows masked (each holds its secret), the newest first; the requests
// for a duel's state and steps (the secret never in a log or the trace) and the service's answers read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tb {

class WebRequest;

// One duel as the store keeps it.
struct KeptDuel {
    std::string code, shortCode, role, secret;
    uint64_t seed = 1;
    std::string nameA, nameB;
    std::string state;        // as the service last said
    bool resultSeen = false;  // the finished result was shown; the duel may go
    // Steps not answered yet, oldest first: the bodies to post, without the secret. A refused one stays, with
    // its "refused" reason, and goes again on the next start.
    nlohmann::json pending = nlohmann::json::array();
};

// What the service answered, or why there is no answer.
struct DuelAnswer {
    bool ok = false;       // 2xx with a JSON object
    bool refused = false;  // the service answered with a refusal (4xx): the request was wrong, not the network
    long status = 0;
    nlohmann::json body = nlohmann::json::object();
    std::string why;  // for the log and the screen
};

struct DuelService {
    static constexpr size_t kMaxKept = 8;
    // The store's duels, the newest first.
    static std::vector<KeptDuel> Kept();
    static void SaveKept(const std::vector<KeptDuel>& duels);
    // Puts the duel first (replacing the one of its code), dropping the oldest past kMaxKept.
    static void Keep(const KeptDuel& duel);
    // Replaces the kept duel of the same code where it stands.
    static void SaveOne(const KeptDuel& duel);
    // The kept duel of a long or a short code.
    static bool Find(const std::string& code, KeptDuel& out);

    // The request the duel waits for, if any (see DuelOnline::Awaiting).
    static inline std::shared_ptr<WebRequest> awaiting;
    // A request of the duel's: its answer's limit set, and waited for.
    static std::shared_ptr<WebRequest> Sent(std::shared_ptr<WebRequest> w);
    static std::shared_ptr<WebRequest> StateRequest(const std::string& base, const KeptDuel& d);
    // A kept step posted with the duel's role and secret (the trace shows its size and the secret masked).
    static std::shared_ptr<WebRequest> StepRequest(const std::string& base, const KeptDuel& d,
                                                   const nlohmann::json& step);
    static DuelAnswer Read(const WebRequest& w);

    // A string field of an object, or "".
    static std::string Text(const nlohmann::json& j, const char* key);
    // "shots", or "keep N" (N from 1).
    static std::string StepName(const nlohmann::json& step);
    // The names a state answer carries.
    static void TakeNames(KeptDuel& d, const nlohmann::json& state);
    // The text of a service's refusal or failure, for the screen: printable, one line, at most 60 characters.
    static std::string ShownReason(const std::string& reason);
};

}  // namespace tb
