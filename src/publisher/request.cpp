/*
 * Turns the raw parts of an HTTP request into decisions: how much to read, which status answers a
 * parse error, and which route a path leads to. A target goes through decode_path first and its
 * result through route, because route compares and checks plain bytes and would not recognise an
 * escaped slash or dot. is_png and mime_type look at the files being served, by their first bytes
 * and by their name. The functions work on their arguments alone and share no changing state.
 */
#include "publisher/request.hpp"

#include <zlib.h>

#include <cctype>
#include <cstdint>

#include "publisher/catalog.hpp"

namespace topbins::publisher {
namespace {

namespace http = boost::beast::http;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Big-endian, as PNG stores its numbers. The caller must make sure that at + 4 bytes exist.
// Without the unsigned char step a byte such as 0x89 could be negative and its sign bits would
// overwrite the higher bytes.
std::uint32_t be32(std::string_view d, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 3]));
}

// A path segment of the web folder that is safe as a file name: no "." or "..", nothing hidden,
// no backslash, no control character.
bool plain_segment(std::string_view s) {
  if (s.empty() || s.front() == '.') return false;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\') return false;
  }
  return true;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

void configure_parser(RequestParser& parser, std::size_t max_body) {
  parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBlock));
  parser.body_limit(max_body);
}

// The two limits are tested first because they belong to the same category as the
// malformed-request errors and would otherwise become 400. Errors of any other category, such as a
// socket's, give 0.
int parse_error_status(const boost::system::error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  if (ec.category() == http::make_error_code(http::error::bad_method).category()) {
    // The stream ended mid-request: nothing to answer to.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
    return 400;
  }
  return 0;
}

// The 8 is the length of "HTTP/1.1" and each 1 is a space: GET /healthz gives 3 + 1 + 8 + 1 + 8 =
// 21.
std::size_t request_line_length(const http::request<http::string_body>& req) {
  return req.method_string().size() + 1 + req.target().size() + 1 + 8;
}

// The query is cut before decoding, so an escaped %3F stays part of the path. "/a%2Fb?x=1" gives
// "/a/b": a decoded slash separates segments like any other. Decoding happens once, so "%2541"
// becomes "%41" and no further.
std::optional<std::string> decode_path(std::string_view target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  auto q = target.find('?');
  if (q != std::string_view::npos) target = target.substr(0, q);
  std::string out;
  out.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // Both digits must lie inside the target: "/%4" has size 3 and its % at 1, and 1 + 2 >= 3
      // refuses it.
      if (i + 2 >= target.size()) return std::nullopt;
      int hi = hex_value(target[i + 1]), lo = hex_value(target[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
    out += c;
  }
  return out;
}

Target route(std::string_view path, bool web) {
  if (path == "/cp/cp_manager.php") return {Route::CpForm, {}};
  if (path == "/lumo_ads/lumoads.php") return {Route::HouseForm, {}};
  if (path == "/healthz") return {Route::Health, {}};
  if (path == "/json/" || path == "/json") return {Route::Geo, {}};
  if (path == "/privacy_policy.html") return {Route::Privacy, {}};
  // nullopt means the path is not of this shape and the next rule may try; a bad identifier ends
  // the search with NotFound. For "/cp/icons/abc.png" the identifier has 17 - 10 - 4 = 3
  // characters. The subtraction cannot wrap, because the prefix ends in '/' and so cannot overlap
  // ".png".
  auto picture = [&](std::string_view prefix, Route r) -> std::optional<Target> {
    if (path.substr(0, prefix.size()) != prefix || !ends_with(path, ".png")) return std::nullopt;
    std::string_view id = path.substr(prefix.size(), path.size() - prefix.size() - 4);
    if (!is_valid_identifier(id)) return Target{Route::NotFound, {}};
    return Target{r, std::string(id)};
  };
  if (auto t = picture("/cp/icons/", Route::Icon)) return *t;
  if (auto t = picture("/lumo_ads/app_banners/", Route::Banner)) return *t;
  if (web) {
    if (path == "/play") return {Route::WebRedirect, {}};
    constexpr std::string_view kWeb = "/play/";
    if (path.substr(0, kWeb.size()) == kWeb) {
      std::string_view rest = path.substr(kWeb.size());
      // Every segment plain; a trailing '/' names a folder's index.
      std::size_t start = 0;
      // "img/" passes, as the loop ends once start reaches the size, but "a//b" has an empty
      // segment and is refused.
      while (start < rest.size()) {
        auto slash = rest.find('/', start);
        std::string_view seg = rest.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!plain_segment(seg)) return {Route::NotFound, {}};
        if (slash == std::string_view::npos) break;
        start = slash + 1;
      }
      return {Route::Web, std::string(rest)};
    }
  }
  return {Route::NotFound, {}};
}

// The size test comes first because every later read relies on it; the last one ends at byte 33.
bool is_png(std::string_view d) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (d.size() < kPngHeadBytes) return false;
  for (int i = 0; i < 8; ++i) {
    if (static_cast<unsigned char>(d[static_cast<std::size_t>(i)]) != kSignature[i]) return false;
  }
  if (be32(d, 8) != 13 || d.substr(12, 4) != "IHDR") return false;
  const std::uint32_t width = be32(d, 16), height = be32(d, 20);
  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return false;
  if (std::uint64_t{width} * height > kMaxPicturePixels) return false;
  const int depth = static_cast<unsigned char>(d[24]), colour = static_cast<unsigned char>(d[25]);
  const bool depth_ok = [&] {
    switch (colour) {
      case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
      case 2:
      case 4:
      case 6: return depth == 8 || depth == 16;
      default: return false;
    }
  }();
  if (!depth_ok) return false;
  if (d[26] != 0 || d[27] != 0 || (d[28] != 0 && d[28] != 1)) return false;
  // A PNG chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset
  // 12, with the stored value right after them at 29.
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(d.data() + 12), 17);
  return crc == be32(d, 29);
}

const char* mime_type(std::string_view path) {
  struct Entry {
    const char* ext;
    const char* type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".webmanifest", "application/manifest+json"},
      {".data", "application/octet-stream"},
  };
  // Only the part from the last '/' counts, so "docs.js/readme" is not taken for a script.
  // Lowercasing makes "A.PNG" match. No extension in the table is the tail of another, so the
  // order of entries does not matter.
  std::string lower(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/')));
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& e : kTypes) {
    if (ends_with(lower, e.ext)) return e.type;
  }
  return "application/octet-stream";
}

}  // namespace topbins::publisher
