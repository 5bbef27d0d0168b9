// How the service reads one HTTP request: the parser's limits, what a parse error is answered
// with, the path's decoding and the route it leads to, and the checks on the files it serves.
// The server and the fuzz targets share these, so what is fuzzed is what is served.
#pragma once

#include <utility>  // before Beast: Asio's coroutine header needs std::exchange
#include <boost/beast/http.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace topbins::publisher {

inline constexpr std::size_t kMaxHeaderBlock = 16 * 1024;  // request line and every header field
inline constexpr std::size_t kMaxRequestLine = 8 * 1024;

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// Puts the header and body limits on a fresh parser.
void configure_parser(RequestParser& parser, std::size_t max_body);

// The answer to a request the parser refused: 431 for a header block over its limit, 413 for a
// body over --max-body, 400 for anything malformed; 0 when the error is the connection's own
// (closed, timed out) and nothing should be answered.
int parse_error_status(const boost::system::error_code& ec);

// The request line's length as the client sent it ("METHOD TARGET HTTP/1.1").
std::size_t request_line_length(
    const boost::beast::http::request<boost::beast::http::string_body>& req);

// The path of a request target, %-escapes decoded, without the query; nullopt when the target
// is not an absolute path, an escape is broken or it decodes to a NUL or control character.
std::optional<std::string> decode_path(std::string_view target);

enum class Route {
  CpForm,       // /cp/cp_manager.php
  HouseForm,    // /lumo_ads/lumoads.php
  Icon,         // /cp/icons/ID.png
  Banner,       // /lumo_ads/app_banners/ID.png
  Privacy,      // /privacy_policy.html
  Health,       // /healthz
  Geo,          // /json/: where the caller is (the game's geolocation request)
  Web,          // /play/...: a file of the --web folder
  WebRedirect,  // /play: to /play/
  NotFound,
};

struct Target {
  Route route = Route::NotFound;
  // Icon and Banner: the identifier (already checked to be plain). Web: the path under the web
  // folder, every segment checked ("" for the folder's index).
  std::string name;
};

// Where a decoded path leads. Web paths lead anywhere only when `web` is on.
Target route(std::string_view path, bool web);

// True when `data` starts as a PNG picture the games can take: the signature, then a well-formed
// IHDR chunk (13 bytes, a valid depth for its colour type, known methods, matching CRC) whose size
// is at least 1 and at most kMaxPictureSide pixels a side and kMaxPicturePixels in all. The file
// size alone bounds nothing: one colour over 16000 x 16000 pixels packs into about 1 MB, and a
// game decodes the whole picture. 33 bytes are enough to tell.
bool is_png(std::string_view data);
inline constexpr std::size_t kPngHeadBytes = 33;
inline constexpr std::uint32_t kMaxPictureSide = 4096;
inline constexpr std::uint64_t kMaxPicturePixels = 4096ull * 4096ull;

// The Content-Type of a file of the web folder, by its extension.
const char* mime_type(std::string_view path);

}  // namespace topbins::publisher
