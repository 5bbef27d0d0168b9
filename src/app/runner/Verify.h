#pragma once
// `topbins verify FILE`: plays a daily run's record again headless, through the same host and fixed steps
// as the play, and compares the score it sees with the one the record claims.
#include <string>
#include <vector>

#include "match/daily/DailyRecord.h"

namespace tb {

struct VerifyOutcome {
    bool accepted = false;
    long long score = 0;  // the score the replay saw (when it ran)
    std::string line;     // "score N" or "refused: <reason>"
};

// Plays a parsed record; the score it saw, or why it is refused (the run did not end within its frames).
VerifyOutcome PlayRecord(const DailyRecord& record);
// Checks and plays a record's text.
VerifyOutcome VerifyRecordText(const std::string& text);
// Reads FILE (refused unread past the size limit), verifies it, prints the one line; 0 accepted, 1 refused.
int RunVerify(const std::string& file);

// What the verifiers of the daily run and of the duel's half-turn share.
// Reads FILE whole, refusing it unread when it is larger than `maxBytes`; false with the refusal line
// ("refused: <what> of N bytes, more than M", or that the file cannot be read).
bool ReadBoundedRecord(const std::string& file, size_t maxBytes, const std::string& what, std::string& text,
                       std::string& refusal);
// Hands the game the events of step `frame`, from `next` on (left past them), as the play handed them.
void HandRecordedPointer(const std::vector<DailyPointer>& events, long frame, size_t& next);
// Prints the one line of the answer on stdout; the exit code, 0 accepted and 1 refused.
int PrintVerdict(const std::string& line, bool accepted);

}  // namespace tb
