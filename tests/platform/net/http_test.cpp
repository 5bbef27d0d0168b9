// The web-request layer: encoding, the secret query keys, size limits, timeouts and refused schemes,
// against a local server over a real socket.
#include "monetization/MonetizationHarness.h"

#include <sys/resource.h>
#include <zlib.h>

namespace tb::test {
namespace {

// Runs the string helpers over tables of input and expected output, then drives whole requests
// through the Http fixture. A network test gives the fixture's stub an answer per path, builds a
// request and passes it to Wait, which sends it and polls on the test's own thread. Result, error
// and body are read once Wait has returned true. The picture test also builds its own PNG files
// and watches the process's peak memory.
TEST(UrlEncoding, EncodesEverythingButTheUnreserved) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"com.topbins.freekick", "com.topbins.freekick"},
        {"a b", "a%20b"},
        {"x&y=z", "x%26y%3Dz"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"\n", "%0A"},
        {"é", "%C3%A9"},
        {"~_-.", "~_-."},
    };
    for (auto& [in, out] : table) EXPECT_EQ(UrlEncode(in), out) << in;
    WWWForm f;
    f.AddField("request", "NewRequest");
    f.AddField("city", "São Paulo");
    // A space becomes %20, not +, and ã becomes its two UTF-8 bytes, C3 A3.
    EXPECT_EQ(f.Encode(), "request=NewRequest&city=S%C3%A3o%20Paulo");
}

TEST(UrlEncoding, SecretQueryValuesAreHidden) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"http://h/json/?key=abc", "http://h/json/?key=***"},
        {"http://h/json/?a=1&key=abc&b=2", "http://h/json/?a=1&key=***&b=2"},
        {"http://h/json/?monkey=1", "http://h/json/?monkey=1"},
        {"http://h/json/", "http://h/json/"},
        // A base address with a query of its own: the secret sits after a second "?".
        {"http://h/?x=1/json/?key=abc", "http://h/?x=1/json/?key=***"},
        {"http://h/?key=own/json/?key=abc", "http://h/?key=***"},
        {"http://h/#top/json/?key=abc", "http://h/#top/json/?key=***"},
        {"http://h/json/?key=abc#frag", "http://h/json/?key=***#frag"},
        {"http://h/json/?key", "http://h/json/?key=***"},
    };
    // The name must match whole, so monkey stays. A hidden value runs to the next & or #, not to a
    // second ?, which is why the row with two keys ends in a single ***.
    for (auto& [in, out] : table) EXPECT_EQ(RedactQuery(in, {"key"}), out) << in;
}

struct Http : ::testing::Test {
    // Runs once, after the last test of the suite, so every Http test shares the state that
    // Shutdown ends.
    static void TearDownTestSuite() { WebRequest::Shutdown(); }
    // Polls the request to its end, as a routine's wait does, within a deadline.
    static bool Wait(const std::shared_ptr<WebRequest>& r, double seconds = 5) {
        // Sending happens here, so callers must set maxBytes and timeoutMs before they call Wait.
        r->SendWebRequest();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!r->isDone() && std::chrono::steady_clock::now() < deadline) {
            // The loop has to poll: the request is moved along from this thread.
            WebRequest::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return r->isDone();
    }
    Stub stub;
};

TEST_F(Http, AnswersErrorsLimitsAndTimeouts) {
    stub.Set("/ok", {200, "Yes"});
    stub.Set("/big", {200, std::string(5000, 'x')});
    // The 1500 delay outlasts the 200 ms that the table allows this path.
    stub.Set("/slow", {200, "late", "text/plain", 1500});
    stub.Set("/gone", {403, "no"});
    struct Case {
        std::string path;
        long maxBytes, timeoutMs;
        WebRequest::Result result;
        std::string text, error;
    };
    const std::vector<Case> table = {
        {"/ok", 4096, 5000, WebRequest::Result::Success, "Yes", ""},
        {"/gone", 4096, 5000, WebRequest::Result::ProtocolError, "no", "HTTP/1.1 403 Forbidden"},
        {"/big", 4096, 5000, WebRequest::Result::DataProcessingError, "", "Answer larger than 4096 bytes"},
        {"/slow", 4096, 200, WebRequest::Result::ConnectionError, "", "Timeout was reached"},
    };
    for (auto& c : table) {
        SCOPED_TRACE(c.path);
        WWWForm f;
        f.AddField("request", "AdsStatus");
        // The leading slash is dropped because the stub's address already ends in one.
        auto r = WebRequest::Post(stub.url() + c.path.substr(1), f);
        r->maxBytes = static_cast<size_t>(c.maxBytes);
        r->timeoutMs = c.timeoutMs;
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(r->result(), c.result);
        EXPECT_EQ(r->error(), c.error);
        // A 403 still delivers its body, so text is compared for it as well as for success.
        if (c.result != WebRequest::Result::DataProcessingError && c.result != WebRequest::Result::ConnectionError) {
            EXPECT_EQ(r->text(), c.text);
        }
    }
    EXPECT_EQ(stub.bodies().front(), "request=AdsStatus");
}

TEST_F(Http, OnlyHttpAddressesAreFetched) {
    for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        auto r = WebRequest::Get(url);
        ASSERT_TRUE(Wait(r));
        // A refused scheme still finishes as a request, with an error result, so a waiting caller
        // is not left hanging.
        EXPECT_EQ(r->result(), WebRequest::Result::ConnectionError) << url;
        EXPECT_TRUE(r->text().empty());
    }
}

// A grey PNG of `width` x `height` pixels, all of one shade: tiny on the wire whatever its size in pixels.
std::string GreyPng(uint32_t width, uint32_t height) {
    auto be32 = [](std::string& out, uint32_t v) {
        // Highest byte first, as PNG requires: 4096 is written as 00 00 10 00.
        for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        // The length counts the data alone, while the checksum below covers the type and the data.
        // IEND therefore has length 0 but still a checksum over its four letters.
        be32(out, static_cast<uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // byte.
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    z_stream z{};
    deflateInit(&z, 9);
    // Each PNG row starts with a filter byte, hence width + 1. All rows are alike, so one buffer
    // serves for every row and the full picture is never held in memory.
    std::string row(width + 1, '\0'), idat;
    std::vector<unsigned char> buf(1 << 16);
    // One pass more than there are rows: the extra one feeds no input and finishes the stream.
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

long PeakResidentKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux this is in kilobytes and is a high-water mark: it never falls, even after memory is
    // freed.
    return u.ru_maxrss;
}

// A picture's size is read from its header: one that claims more than 4096 pixels a side is refused without
// decoding a byte of it (a 16000 x 16000 one would take 1 GB), and one within bounds arrives as pixels.
TEST_F(Http, PicturesAreMeasuredBeforeTheyAreDecoded) {
    const std::string huge = GreyPng(16000, 16000);
    ASSERT_LT(huge.size(), 2u << 20) << "the picture must be small on the wire";
    stub.Set("/huge.png", {200, huge, "image/png"});
    // 4096 and 4097 sit on either side of the limit; few rows keep both pictures small.
    stub.Set("/edge.png", {200, GreyPng(4096, 3), "image/png"});
    stub.Set("/wide.png", {200, GreyPng(4097, 1), "image/png"});
    // Taken after the pictures are built, so the cost of building them is not counted as growth.
    const long before = PeakResidentKb();
    struct Case {
        std::string path;
        WebRequest::Result result;
        std::string error;
        int width, height;
    };
    const std::vector<Case> table = {
        {"/huge.png", WebRequest::Result::DataProcessingError, "Picture cannot be decoded (too large)", 0, 0},
        {"/wide.png", WebRequest::Result::DataProcessingError, "Picture cannot be decoded (too large)", 0, 0},
        {"/edge.png", WebRequest::Result::Success, "", 4096, 3},
    };
    for (auto& c : table) {
        SCOPED_TRACE(c.path);
        auto r = WebRequest::GetTexture(stub.url() + c.path.substr(1));
        ASSERT_TRUE(Wait(r, 20));
        EXPECT_EQ(r->result(), c.result);
        EXPECT_EQ(r->error(), c.error);
        EXPECT_EQ(r->textureWidth(), c.width);
        EXPECT_EQ(r->textureHeight(), c.height);
        // Four bytes a pixel: 4096 x 3 gives 49152 bytes, and a refused picture gives none.
        EXPECT_EQ(r->pixels().size(), static_cast<size_t>(c.width) * c.height * 4);
    }
    EXPECT_LT(PeakResidentKb() - before, 64 * 1024) << "peak memory grew by more than 64 MB";
}

TEST(UrlOpenerTest, RefusesAddressesThatAreNotWebOrStorePages) {
    std::vector<std::string> opened;
    UrlOpener::SetHandler([&](const std::string& u) { opened.push_back(u); });
    for (std::string url : {"https://play.google.com/store/apps/details?id=a.b", "market://details?id=a.b",
                            "javascript:alert(1)", "file:///etc/passwd", "https://x/ $(reboot)", "-n"})
        UrlOpener::OpenURL(url);
    // The handler refers to the local vector, so it must be removed before the test returns.
    UrlOpener::SetHandler(nullptr);
    // Comparing the whole list also shows that the other four addresses never reached the handler.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://play.google.com/store/apps/details?id=a.b",
                                                "market://details?id=a.b"}));
}

}  // namespace
}  // namespace tb::test
