// The trace writer: every event is one line of valid JSON, whatever bytes a stored text or a log line holds.
#include <gtest/gtest.h>

#include "app/runner/GameHost.h"
#include "platform/core/Log.h"
#include "platform/store/Store.h"

using namespace tb;

TEST(TraceWriter, BytesThatAreNotUtf8AreReplacedAndTheLineStaysValid) {
    std::vector<std::string> lines;
    GameHost host;
    TraceWriter writer;
    writer.capture = &lines;
    host.AttachTrace(&writer);
    PlayerPrefs::Store().OpenInMemory();
    const std::string bad = "caf\xe9 \xff\xfe\xc3";
    PlayerPrefs::SetString("oldDateTime", bad);  // a `store` line with the value
    Debug::Log("note: " + bad);                  // a `log` line with the text
    ASSERT_EQ(lines.size(), 2u);
    for (auto& l : lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos);
        Json j = Json::parse(l);  // throws on a line that is not valid JSON (and UTF-8)
        std::string text = j.contains("value") ? j["value"].get<std::string>() : j["text"].get<std::string>();
        EXPECT_NE(text.find("caf\xef\xbf\xbd"), std::string::npos) << l;  // U+FFFD in place of the bad byte
    }
    PlayerPrefs::DeleteKey("oldDateTime");
}
