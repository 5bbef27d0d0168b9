// How one request is read: the path's decoding, the route it leads to and the picture check, as
// tables; the server's tests cover the same over sockets.
#include <gtest/gtest.h>
#include <zlib.h>

#include "publisher/request.hpp"
#include "support.hpp"

namespace topbins::publisher::test {
namespace {

// Runs tables of inputs through the functions that read a request, with no server behind them:
// decode_path, route, is_png and mime_type. Decoding comes before routing, and each refuses its
// own part: "/play/%2e%2e/x" decodes to "/play/../x", and route then turns the dot segment away.
// The picture cases start from one good PNG and change bytes in copies of it. The tests share no
// state, so their order does not matter.
TEST(Request, PathsDecodeOrAreRefused) {
  struct Case {
    std::string target;
    std::optional<std::string> path;
  };
  // The refusals are of three kinds: escapes cut short or with a digit that is not hexadecimal,
  // escapes that decode to a control byte (0x00, 0x0A, 0x7F), and targets that do not begin with a
  // slash.
  const Case cases[] = {
      {"/cp/cp_manager.php", "/cp/cp_manager.php"},
      {"/cp/cp_manager.php?x=1&y=%ZZ", "/cp/cp_manager.php"},  // the query is not the path
      {"/play/a%20b.js", "/play/a b.js"},
      {"/play/%2e%2e/x", "/play/../x"},  // decoded; the route refuses it
      {"/a%2", std::nullopt},
      {"/a%", std::nullopt},
      {"/a%G0", std::nullopt},
      {"/a%00b", std::nullopt},
      {"/a%0Ab", std::nullopt},
      {"/a%7F", std::nullopt},
      {"relative", std::nullopt},
      {"http://host/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_path(c.target), c.path) << c.target;
}

TEST(Request, RoutesNameOnlyPlainFiles) {
  struct Case {
    std::string path;
    bool web;
    Route route;
    std::string name;
  };
  // For a picture the name is the file's stem, for web files the path below "/play/", and for
  // NotFound it stays empty. Web paths exist only when `web` is true, and "/playground" shows that
  // the prefix has to end at a slash.
  const Case cases[] = {
      {"/cp/cp_manager.php", false, Route::CpForm, ""},
      {"/lumo_ads/lumoads.php", false, Route::HouseForm, ""},
      {"/cp/icons/com.a.b.png", false, Route::Icon, "com.a.b"},
      {"/lumo_ads/app_banners/com.a.b.png", false, Route::Banner, "com.a.b"},
      {"/cp/icons/../x.png", false, Route::NotFound, ""},
      {"/cp/icons/a/b.png", false, Route::NotFound, ""},
      {"/cp/icons/.png", false, Route::NotFound, ""},
      {"/cp/icons/com.a.b.PNG", false, Route::NotFound, ""},
      {"/privacy_policy.html", false, Route::Privacy, ""},
      {"/healthz", false, Route::Health, ""},
      {"/json/", false, Route::Geo, ""},
      {"/json", false, Route::Geo, ""},
      {"/json/x", false, Route::NotFound, ""},
      {"/play/", false, Route::NotFound, ""},
      {"/play", true, Route::WebRedirect, ""},
      {"/play/", true, Route::Web, ""},
      {"/play/index.html", true, Route::Web, "index.html"},
      {"/play/assets/sound/goal.ogg", true, Route::Web, "assets/sound/goal.ogg"},
      {"/play/levels/", true, Route::Web, "levels/"},
      {"/play/../secret", true, Route::NotFound, ""},
      {"/play/a/../../secret", true, Route::NotFound, ""},
      {"/play/./index.html", true, Route::NotFound, ""},
      {"/play//etc/passwd", true, Route::NotFound, ""},
      {"/play/.git/config", true, Route::NotFound, ""},
      {"/play/a\\..\\b", true, Route::NotFound, ""},
      {"/playground", true, Route::NotFound, ""},
  };
  for (const auto& c : cases) {
    Target t = route(c.path, c.web);
    EXPECT_EQ(t.route, c.route) << c.path << (c.web ? " (web)" : "");
    EXPECT_EQ(t.name, c.name) << c.path;
  }
}

TEST(Request, PngHeaderIsCheckedAndTypesFollowTheExtension) {
  const std::string good = tiny_png("x");
  EXPECT_TRUE(is_png(good));
  auto changed = [&](std::size_t at, char v) {
    std::string s = good;
    s[at] = v;
    return s;
  };
  // Offsets follow the PNG layout: signature at 0, chunk length at 8, type at 12, width at 16,
  // height at 20, colour type at 25, checksum at 29 to 32. The XOR guarantees that the last
  // checksum byte differs, whatever it was.
  const std::pair<const char*, std::string> bad[] = {
      {"short", good.substr(0, kPngHeadBytes - 1)},
      {"signature", changed(1, 'Q')},
      {"chunk length", changed(11, 14)},
      {"chunk type", changed(12, 'i')},
      {"colour type", changed(25, 5)},
      {"compression", changed(26, 1)},
      {"interlace", changed(28, 2)},
      {"checksum", changed(32, static_cast<char>(good[32] ^ 0x10))},
  };
  for (const auto& [what, data] : bad) EXPECT_FALSE(is_png(data)) << what;

  // The size a game would decode is bounded, whatever few bytes the file takes. Only the
  // header is read: a picture's first bytes with the size it claims.
  auto head_of = [&](std::uint32_t width, std::uint32_t height) {
    std::string head = good.substr(0, kPngHeadBytes);
    for (int i = 0; i < 4; ++i) {
      // PNG stores numbers with the high byte first: 4097 is 0x1001 and becomes 00 00 10 01.
      head[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
      head[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    // The checksum covers the 4 type bytes and 13 data bytes from offset 12, so 17. It has to be
    // computed after the new size is written, or the header would be refused for its checksum and
    // not its size.
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(head.data() + 12), 17);
    for (int i = 0; i < 4; ++i) head[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    return head;
  };
  struct Size {
    std::uint32_t width, height;
    bool ok;
  };
  // Each side may be 1 to 4096, both ends included, and one side out of range is enough to refuse.
  const Size sizes[] = {{1, 1, true},          {4096, 4096, true},     {4096, 1, true},
                        {1, 4096, true},       {4097, 1, false},       {1, 4097, false},
                        {16000, 16000, false}, {0x7fffffff, 1, false}, {0, 1, false}};
  for (const auto& c : sizes)
    EXPECT_EQ(is_png(head_of(c.width, c.height)), c.ok) << c.width << " x " << c.height;
  // And whole pictures, as made by an encoder.
  EXPECT_TRUE(is_png(one_colour_png(4096, 4096)));
  EXPECT_FALSE(is_png(one_colour_png(16000, 16000)));

  EXPECT_STREQ(mime_type("topbins.wasm"), "application/wasm");
  EXPECT_STREQ(mime_type("index.HTML"), "text/html; charset=utf-8");
  EXPECT_STREQ(mime_type("topbins.js"), "text/javascript; charset=utf-8");
  // A dot in a folder's name does not make an extension.
  EXPECT_STREQ(mime_type("dir.js/data"), "application/octet-stream");
  EXPECT_STREQ(mime_type("noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace topbins::publisher::test
