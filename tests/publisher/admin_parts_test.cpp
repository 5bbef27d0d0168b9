// The pieces of the publisher's pages that take outside input, called directly: the HTML escaping
// every page uses, the multipart reader of the uploads, and the slowing of wrong passwords on its
// own clock.
#include <gtest/gtest.h>

#include "publisher/admin_html.hpp"
#include "publisher/admin_login_throttle.hpp"
#include "publisher/admin_multipart.hpp"

namespace topbins::publisher::test {
namespace {

// Calls three helpers of the publisher's pages with no server between, so each is judged on texts
// and times chosen here. Escaping is tried on single texts and then inside a whole page; the
// multipart reader gets one good body and then broken ones; the throttle takes its time as an
// argument, so nothing sleeps. The tests share no state.
TEST(AdminHtml, EscapesEveryCharacterThatCouldOpenMarkupOrCloseAnAttribute) {
  const std::pair<const char*, const char*> cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\" onerror=\"x", "&quot; onerror=&quot;x"},
      {"it's", "it&#39;s"},
      {"a & b &amp;", "a &amp; b &amp;amp;"},
      {"plain text, é ü 日本", "plain text, é ü 日本"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(html_escape(in), out) << in;
  // A page puts the escaped title where the raw one was asked for, never the raw text.
  const std::string page = html_page("<b>T</b>", "<u>", "tok\"en", "<p>body</p>");
  EXPECT_NE(page.find("<title>&lt;b&gt;T&lt;/b&gt; - TopBins publisher</title>"), std::string::npos);
  // An unescaped quote in the token would end the value attribute early.
  EXPECT_NE(page.find("value=\"tok&quot;en\""), std::string::npos);
  EXPECT_EQ(page.find("<u>"), std::string::npos);
}

TEST(AdminMultipart, ReadsTheBrowsersUploadAndRefusesAnythingBroken) {
  // The media type is matched in any case, other parameters may come first, and quotes around the
  // boundary are dropped. Another type or a missing boundary gives an empty text, which
  // parse_multipart refuses.
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=----abc123"), "----abc123");
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data; charset=x; boundary=\"q r\""), "q r");
  EXPECT_EQ(multipart_boundary("application/x-www-form-urlencoded"), "");
  EXPECT_EQ(multipart_boundary("multipart/form-data"), "");

  // The literal has 15 characters and the length 16 adds its terminator, so the data ends in CR,
  // LF and NUL. The dashes inside look like a delimiter but are not the boundary.
  const std::string picture("\x89PNG\r\n\x1a\n\0\0--x\r\n", 16);
  const std::string body = "--B\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\ntok\r\n"
                           "--B\r\nContent-Disposition: form-data; name=\"picture\"; "
                           "filename=\"icon.png\"\r\nContent-Type: image/png\r\n\r\n" +
                           picture + "\r\n--B--\r\n";
  auto parts = parse_multipart(body, "B");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "csrf");
  EXPECT_EQ((*parts)[0].filename, "");
  EXPECT_EQ((*parts)[0].data, "tok");
  EXPECT_EQ((*parts)[1].name, "picture");
  EXPECT_EQ((*parts)[1].filename, "icon.png");
  EXPECT_EQ((*parts)[1].data, picture) << "bytes kept as sent, NUL and CR LF included";

  std::string many;
  for (int i = 0; i < 9; ++i)
    many += "--B\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
  const std::string broken[] = {
      "",
      "--C\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--C--",  // another boundary
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv",            // no closing
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\nv\r\n--B--",       // no header end
      "--B\r\nContent-Type: text/plain\r\n\r\nv\r\n--B--",                      // no field name
      "--Bjunk\r\n",
      many + "--B--",                                                           // too many parts
  };
  for (const auto& b : broken) EXPECT_FALSE(parse_multipart(b, "B")) << b;
  EXPECT_FALSE(parse_multipart(body, ""));
}

TEST(LoginThrottle, TheSixthTryWaitsASecondAndEveryFurtherWrongOneDoublesIt) {
  LoginThrottle t;
  const auto start = LoginThrottle::Clock::time_point{} + std::chrono::hours(1);
  using std::chrono::seconds;
  for (int i = 0; i < 4; ++i) {
    t.failed("198.51.100.7", start);
    EXPECT_EQ(t.wait("198.51.100.7", start), LoginThrottle::Clock::duration::zero()) << i;
  }
  t.failed("198.51.100.7", start);  // the fifth
  EXPECT_EQ(t.wait("198.51.100.7", start), seconds(1));
  EXPECT_EQ(t.wait("198.51.100.8", start), LoginThrottle::Clock::duration::zero()) << "per address";
  // The wait ends exactly at its limit: one second after the failure nothing is left of it.
  auto now = start + seconds(1);
  EXPECT_EQ(t.wait("198.51.100.7", now), LoginThrottle::Clock::duration::zero());
  // Failure n, from the fifth on, waits 2^(n-5) seconds: the sixth 2, the fifteenth 1024. The last
  // two entries show that 1024 is the ceiling.
  const int expected[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024};
  for (int s : expected) {
    t.failed("198.51.100.7", now);
    EXPECT_EQ(t.wait("198.51.100.7", now), seconds(s));
    now += seconds(s);
  }
  t.succeeded("198.51.100.7");
  // Were the count kept, this failure would wait 1024 seconds; after a success it is the first
  // again.
  t.failed("198.51.100.7", now);
  EXPECT_EQ(t.wait("198.51.100.7", now), LoginThrottle::Clock::duration::zero()) << "cleared";
}

}  // namespace
}  // namespace topbins::publisher::test
