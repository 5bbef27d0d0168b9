#pragma once
// `topbins verify FILE`: plays a daily run's record again headless, through the same host and fixed steps
// as the play, and compares the score it sees with the one the record claims.
#include <string>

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

}  // namespace tb
