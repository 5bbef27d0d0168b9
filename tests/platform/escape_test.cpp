// Outside text in log and error lines: every byte that could break a line or hide in it is written as
// "\xNN"; quoted input is cut after its first characters.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/JsonInput.h"

namespace tb {
namespace {

TEST(EscapedText, OneLineKeepsEveryLogLineOnOneLine) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"plain text", "plain text"},
        {"two\nlines", "two\\nlines"},
        {"cr\rlf\n", "cr\\rlf\\n"},
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"esc\x1b[31m", "esc\\x1b[31m"},
        {"del\x7f", "del\\x7f"},
        {"São Paulo", "São Paulo"},  // UTF-8 stays readable
    };
    for (auto& [in, out] : table) EXPECT_EQ(OneLine(in), out) << in;
}

TEST(EscapedText, QuotedInputShowsEveryByteItCannotPrint) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"level", "\"level\""},         {"say \"hi\"", "\"say \\\"hi\\\"\""}, {"back\\slash", "\"back\\\\slash\""},
        {"a\nb\tc", "\"a\\nb\\tc\""},   {"\x01\x1f", "\"\\x01\\x1f\""},       {"é", "\"\\xc3\\xa9\""},
        {"\x7f\xff", "\"\\x7f\\xff\""},
    };
    for (auto& [in, out] : table) EXPECT_EQ(QuoteInput(in), out) << in;
    EXPECT_EQ(QuoteInput(std::string(100, 'x'), 5), "\"xxxxx...\"");
}

}  // namespace
}  // namespace tb
