// The publisher pages' upload reader: any body under any boundary is refused or read into at most
// a few parts that lie inside it, and a body made again from those parts reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publisher/admin_multipart.hpp"

using namespace topbins::publisher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the Content-Type, the rest the body.
  const auto eol = input.find('\n');
  const std::string_view type = input.substr(0, eol);
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  const std::string boundary = multipart_boundary(type);
  if (boundary.size() > 70) std::abort();
  auto parts = parse_multipart(body, boundary);
  if (!parts) return 0;
  if (boundary.empty() || parts->size() > 8) std::abort();
  std::size_t total = 0;
  for (const auto& p : *parts) {
    if (p.name.empty()) std::abort();
    total += p.data.size();
  }
  if (total > body.size()) std::abort();
  std::string again = "--" + boundary;
  for (const auto& p : *parts) {
    // A part's bytes never hold its delimiter, so the same parts make the same body.
    if (p.data.find("\r\n--" + boundary) != std::string::npos) std::abort();
    if (p.name.find('"') != std::string::npos || p.filename.find('"') != std::string::npos) return 0;
    again += "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    if (!p.filename.empty()) again += "; filename=\"" + p.filename + "\"";
    again += "\r\n\r\n" + p.data + "\r\n--" + boundary;
  }
  again += "--";
  auto reread = parse_multipart(again, boundary);
  if (!reread || reread->size() != parts->size()) std::abort();
  for (std::size_t i = 0; i < parts->size(); ++i) {
    if ((*reread)[i].data != (*parts)[i].data || (*reread)[i].name != (*parts)[i].name) std::abort();
  }
  return 0;
}
