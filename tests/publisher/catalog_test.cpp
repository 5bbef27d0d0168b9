// The rules every catalog entry and form field passes, and the shipped sample catalog.
#include <gtest/gtest.h>
#include <zlib.h>

#include "publisher/catalog.hpp"
#include "publisher/form.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

// An identifier ends up as a file name: the sample catalog test below opens identifier + ".png"
// under two folders. That is why path separators, "..", and a leading dot, dash or underscore must
// all be refused, while dots, dashes and underscores inside the name are fine.
TEST(Identifier, OnlyPlainNamesPass) {
  for (const char* ok : {"com.topbins.freekick", "a", "A1", "x-y_z.9", "com.publisher.Game2"}) {
    EXPECT_TRUE(is_valid_identifier(ok)) << ok;
  }
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "a..b", ".hidden", "-x", "_x",
                          "a b", "a%2Fb", "a\nb", "ä", "a:b", "a;b", "a'b"}) {
    EXPECT_FALSE(is_valid_identifier(bad)) << bad;
  }
  // The length limit is inclusive: 128 characters pass, 129 do not.
  EXPECT_TRUE(is_valid_identifier(std::string(128, 'a')));
  EXPECT_FALSE(is_valid_identifier(std::string(129, 'a')));
}

TEST(Text, CleanUtf8WithoutControlCharacters) {
  // Text is judged by its encoding and control characters, not its meaning, so SQL-looking input
  // passes. Empty text passes too; refusing an empty title is left to validate().
  for (const char* ok :
       {"", "Penalty Hero", "São Paulo", "東京", "emoji \xF0\x9F\x98\x80", "' OR 1=1 --"}) {
    EXPECT_TRUE(is_clean_text(ok)) << ok;
  }
  // The explicit length keeps the embedded NUL. Built from the bare literal, the string would stop
  // at "a", which is clean. The last entry is a three-byte sequence cut off after its second byte.
  const std::string bad[] = {std::string("a\0b", 3),
                             "tab\there",
                             "line\n",
                             "\x7f",
                             "\xFF",
                             "\xC0\xAF" /* overlong */,
                             "\xED\xA0\x80" /* surrogate */,
                             "\xC2\x85" /* C1 control */,
                             "\xE6\x9D"};
  for (const auto& b : bad) EXPECT_FALSE(is_clean_text(b)) << b;
}

TEST(Form, DecodesFieldsAndRefusesAnythingOdd) {
  std::string why;
  auto f = parse_form("request=NewRequest&city=S%C3%A3o+Paulo&Lon=-46.6&empty=", why);
  // Has to be an ASSERT, since the lines below dereference f.
  ASSERT_TRUE(f) << why;
  EXPECT_EQ(f->at("request"), "NewRequest");
  EXPECT_EQ(f->at("city"), "São Paulo");
  EXPECT_EQ(f->at("Lon"), "-46.6");
  EXPECT_EQ(f->at("empty"), "");
  // Repeated names, empty pairs, a missing "=", an empty name and broken escapes each refuse the
  // whole form. "%00" and "%FF" are well-formed escapes, refused for the bytes they decode to.
  for (const char* bad : {"a=1&a=2", "a=1&&b=2", "&a=1", "a=1&", "a", "=1", "a=%", "a=%4", "a=%G1",
                          "a=%00", "a=%FF"}) {
    EXPECT_FALSE(parse_form(bad, why)) << bad;
  }
  // Encoding writes a space as %20, never as "+", although parse_form reads "+" as a space. The é
  // becomes two escapes, one for each UTF-8 byte.
  EXPECT_EQ(url_encode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(url_decode(url_encode("x'; DROP TABLE apps; --")), "x'; DROP TABLE apps; --");
}

TEST(Catalog, EntriesThatWouldBreakAnAnswerAreRefused) {
  App good;
  good.identifier = "com.x.y";
  good.title = "Title";
  good.subtitle = "Sub";
  // The baseline has to pass by itself; otherwise the cases below could throw for a reason other
  // than their own edit.
  EXPECT_NO_THROW(validate(good));
  struct Case {
    const char* what;
    void (*edit)(App&);
  };
  const Case cases[] = {
      {"$ in title", [](App& a) { a.title = "Cost $5"; }},
      {"$ in subtitle", [](App& a) { a.subtitle = "a$b"; }},
      {"empty title", [](App& a) { a.title = ""; }},
      {"newline in title", [](App& a) { a.title = "a\nb"; }},
      {"long title", [](App& a) { a.title = std::string(101, 't'); }},
      {"bad identifier", [](App& a) { a.identifier = "../x"; }},
      {"no platform", [](App& a) { a.android = a.ios = false; }},
      {"negative weight", [](App& a) { a.weight = -1; }},
      {"huge weight", [](App& a) { a.weight = 1e300; }},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that edits do not pile up.
    App a = good;
    c.edit(a);
    EXPECT_THROW(validate(a), InvalidInput) << c.what;
  }
}

TEST(Catalog, JsonErrorsNameTheEntry) {
  struct Case {
    std::string json, message;
  };
  // Each message is only a fragment that the error must contain. Entries are counted from 0, so a
  // bad second application is reported as "entry 1".
  const Case cases[] = {
      {"not json", "not valid JSON"},
      {R"({"apps": 3})", "array \"apps\""},
      {R"({"apps": [{"title": "T"}]})", "entry 0: missing \"identifier\""},
      {R"({"apps": [{"identifier": "a", "title": "T"}, {"identifier": "b", "title": "x$y"}]})",
       "entry 1"},
      {R"({"apps": [{"identifier": "a", "title": "T", "platforms": ["Windows"]}]})",
       "unknown platform"},
      {R"({"apps": [{"identifier": "a", "title": "T"}, {"identifier": "a", "title": "U"}]})",
       "appears twice"},
      {R"({"apps": [{"identifier": "a", "title": "T", "ads": "yes"}]})",
       "\"ads\" must be true or false"},
  };
  for (const auto& c : cases) {
    try {
      parse_catalog_json(c.json);
      // ADD_FAILURE records the problem without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const InvalidInput& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// An error quotes a bounded piece of the input, on one line, and never a secret's value.
TEST(Catalog, JsonErrorsQuoteLittleOfTheInputAndNoSecret) {
  const std::string secret = "hunter2-";
  // Repeating the short secret means that any leaked run of 15 characters or more holds at least
  // one whole copy, which the search for the short form below will find.
  std::string long_secret;
  while (long_secret.size() < 30000) long_secret += secret;
  struct Case {
    std::string what, json, near;
  };
  // The expected fragments show that an excerpt keeps the text just before the error and marks the
  // cut with "...". Masking must cope with a value that is never properly closed, a capitalised
  // name, a space before the colon and a bare number.
  const Case cases[] = {
      {"30 KB string never closed", R"({"apps": [{"identifier": ")" + std::string(30000, 'a'),
       "'...aaaa"},
      {"30 KB string with a control character",
       R"({"apps": [{"identifier": ")" + std::string(30000, 'b') + "\x01\"}]}", "'...bbbb"},
      {"30 KB secret broken by a line break",
       R"({"apps": [{"identifier": "a", "title": "T", "api_key": ")" + long_secret + "\n}]}",
       R"("api_key": "***)"},
      {"secret before the error",
       R"({"apps": [{"identifier": "a", "Password" : "hunter2-", "token": 123, "title": "T" "x"}]})",
       R"("Password" : "***", "token": ***, "title": "T" ")"},
      {"error on a later line", "{\n  \"apps\": [\n    {\"identifier\": \"a\",,}\n  ]\n}",
       R"("a",,)"},
      {"30 KB unknown platform",
       R"({"apps": [{"identifier": "a", "title": "T", "platforms": [")" + std::string(30000, 'p') +
           "\"]}]}",
       "unknown platform \"pppp"},
  };
  for (const auto& c : cases) {
    try {
      parse_catalog_json(c.json);
      ADD_FAILURE() << "accepted " << c.what;
    } catch (const InvalidInput& e) {
      const std::string line = e.what();
      EXPECT_LT(line.size(), 300u) << c.what << ": " << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << c.what << ": " << line;
      EXPECT_EQ(line.find(secret), std::string::npos) << c.what << ": " << line;
      EXPECT_NE(line.find(c.near), std::string::npos) << c.what << ": " << line;
    }
  }
}

// Width and height of a PNG whose chunks all check out and whose picture data inflates to
// exactly the rows the header announces; {0, 0} otherwise.
std::pair<std::uint32_t, std::uint32_t> check_png(const std::string& png) {
  // Reads a big-endian number. Going through uint8_t matters where char is signed: a byte of 0x80
  // or more would otherwise sign-extend and spoil the higher bits. There is no bounds check here.
  auto u32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) |
           (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) |
           std::uint32_t(std::uint8_t(png[at + 3]));
  };
  if (png.rfind("\x89PNG\r\n\x1a\n", 0) != 0) return {0, 0};
  std::uint32_t w = 0, h = 0, bytes_per_row = 0;
  std::string idat;
  bool end = false;
  // Every chunk has 12 bytes around its data: length, type and CRC, four each.
  for (std::size_t at = 8; at + 12 <= png.size() && !end;) {
    std::uint32_t len = u32(at);
    if (at + 12 + len > png.size()) return {0, 0};
    std::string type = png.substr(at + 4, 4);
    // The CRC covers type and data but not the length field, hence the start at at + 4 and the
    // size len + 4.
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), len + 4);
    if (crc != u32(at + 8 + len)) return {0, 0};
    if (type == "IHDR") {
      w = u32(at + 8);
      h = u32(at + 12);
      int depth = png[at + 16], colour = png[at + 17];
      if (depth != 8 || (colour != 3 && colour != 2 && colour != 6)) return {0, 0};
      // Each row starts with one filter byte. A palette image 128 pixels wide takes 129 bytes a
      // row; an RGBA image 512 wide takes 2049.
      bytes_per_row = 1 + w * (colour == 3 ? 1 : colour == 2 ? 3 : 4);
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so the pieces are joined before
      // inflating.
      idat += png.substr(at + 8, len);
    } else if (type == "IEND") {
      end = true;
    }
    at += 12 + len;
  }
  if (!end || w == 0 || h == 0) return {0, 0};
  // With the spare byte, a stream that is one byte too long shows up as a wrong size; a longer one
  // makes uncompress fail.
  std::string raw(std::size_t(bytes_per_row) * h + 1, '\0');
  // Holds the buffer's capacity going in and the number of bytes written coming out.
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                 reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) != Z_OK ||
      size != std::size_t(bytes_per_row) * h)
    return {0, 0};
  return {w, h};
}

TEST(SampleCatalog, EveryApplicationIsValidAndHasDecodablePictures) {
  auto apps = parse_catalog_json(read_file(sample_assets() / "catalog.json"));
  ASSERT_GE(apps.size(), 3u);
  int promotable = 0;
  for (const auto& a : apps) {
    promotable += a.promote;
    // A damaged picture yields {0, 0}, so this one comparison covers both integrity and
    // dimensions.
    EXPECT_EQ(check_png(read_file(sample_assets() / "icons" / (a.identifier + ".png"))),
              (std::pair<std::uint32_t, std::uint32_t>{128, 128}))
        << a.identifier;
    EXPECT_EQ(check_png(read_file(sample_assets() / "app_banners" / (a.identifier + ".png"))),
              (std::pair<std::uint32_t, std::uint32_t>{512, 256}))
        << a.identifier;
  }
  EXPECT_GE(promotable, 2);
}

}  // namespace
}  // namespace topbins::publisher::test
