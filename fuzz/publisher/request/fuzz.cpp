// The publisher service's reading of requests, as the server does it: the HTTP parser with the
// service's limits, fed the bytes in one piece or in small pieces (as a slow client sends them),
// then the path's decoding, the route and the form. A parse error is answered with a known status
// or not at all; a route never names a file outside its folder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publisher/catalog.hpp"
#include "publisher/form.hpp"
#include "publisher/request.hpp"

using namespace topbins::publisher;
namespace http = boost::beast::http;

namespace {

void check_route(const std::string& path) {
  for (bool web : {false, true}) {
    Target t = route(path, web);
    switch (t.route) {
      case Route::Icon:
      case Route::Banner:
        if (!is_valid_identifier(t.name)) std::abort();
        break;
      case Route::Web: {
        if (!web || (!t.name.empty() && t.name.front() == '/')) std::abort();
        // No segment may climb out or be hidden.
        std::size_t start = 0;
        while (start < t.name.size()) {
          auto slash = t.name.find('/', start);
          auto seg =
              t.name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
          if (seg.empty() || seg[0] == '.' || seg.find('\\') != std::string::npos) std::abort();
          if (slash == std::string::npos) break;
          start = slash + 1;
        }
        (void)mime_type(t.name);
        break;
      }
      case Route::WebRedirect:
        if (!web) std::abort();
        break;
      default:
        if (!t.name.empty()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says how the rest arrives: 0 in one piece, else pieces of that many bytes.
  const std::size_t piece = data[0] == 0 ? size : data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)is_png(input);

  std::string pending;
  std::size_t offset = 0;
  for (int message = 0; message < 4; ++message) {  // pipelined requests on one connection
    RequestParser parser;
    configure_parser(parser, 4096);
    boost::beast::error_code ec;
    while (!parser.is_done()) {
      if (pending.empty() || ec == http::error::need_more) {
        if (offset >= input.size()) {
          if (!parser.got_some()) return 0;  // the connection ends between requests
          ec = {};
          parser.put_eof(ec);
          break;
        }
        std::size_t n = std::min(piece, input.size() - offset);
        pending.append(input.substr(offset, n));
        offset += n;
      }
      ec = {};
      std::size_t used = parser.put(boost::asio::buffer(pending.data(), pending.size()), ec);
      pending.erase(0, used);
      if (ec && ec != http::error::need_more) break;
      if (used == 0 && !ec) ec = http::error::need_more;  // nothing taken: it needs more bytes
    }
    if (ec && ec != http::error::need_more) {
      const int status = parse_error_status(ec);
      if (status != 0 && status != 400 && status != 413 && status != 431) std::abort();
      return 0;
    }
    if (!parser.is_header_done()) return 0;
    auto& req = parser.get();
    (void)request_line_length(req);
    auto target = req.target();
    if (auto path = decode_path(std::string_view(target.data(), target.size()))) {
      for (char c : *path) {
        if (static_cast<unsigned char>(c) < 0x20)
          std::abort();  // decoding refuses control characters
      }
      check_route(*path);
    }
    if (!parser.is_done()) return 0;
    if (req.body().size() > 4096) std::abort();  // the body limit holds
    std::string error;
    (void)parse_form(req.body(), error);
  }
  return 0;
}
