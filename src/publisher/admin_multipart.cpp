#include "publisher/admin_multipart.hpp"

#include <cctype>

namespace topbins::publisher {
namespace {

constexpr std::size_t kMaxParts = 8;

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of `key=` in a header's parameters ("form-data; name=\"x\"; filename=\"y\"").
std::string parameter(std::string_view header, std::string_view key) {
  const std::string l = lower(header);
  std::size_t at = 0;
  while ((at = l.find(key, at)) != std::string::npos) {
    const bool starts = at == 0 || l[at - 1] == ' ' || l[at - 1] == ';';
    const std::size_t eq = at + key.size();
    if (starts && eq < l.size() && l[eq] == '=') {
      std::string_view v = header.substr(eq + 1);
      if (!v.empty() && v.front() == '"') {
        const auto end = v.find('"', 1);
        return end == std::string_view::npos ? std::string() : std::string(v.substr(1, end - 1));
      }
      return std::string(v.substr(0, v.find(';')));
    }
    at = eq;
  }
  return {};
}

}  // namespace

std::string multipart_boundary(std::string_view content_type) {
  if (lower(content_type.substr(0, 19)) != "multipart/form-data") return {};
  std::string b = parameter(content_type, "boundary");
  if (b.size() > 70) return {};
  return b;
}

std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view body,
                                                          std::string_view boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + std::string(boundary);
  if (body.substr(0, delimiter.size()) != delimiter) return std::nullopt;
  std::vector<MultipartPart> parts;
  std::size_t at = delimiter.size();
  while (true) {
    if (body.substr(at, 2) == "--") return parts;  // the closing boundary
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const auto headers_end = body.find("\r\n\r\n", at);
    if (headers_end == std::string_view::npos) return std::nullopt;
    MultipartPart part;
    std::string_view headers = body.substr(at, headers_end - at);
    while (!headers.empty()) {
      const auto eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      if (lower(line.substr(0, 20)) == "content-disposition:") {
        part.name = parameter(line.substr(20), "name");
        part.filename = parameter(line.substr(20), "filename");
      }
      if (eol == std::string_view::npos) break;
      headers = headers.substr(eol + 2);
    }
    const std::size_t data_start = headers_end + 4;
    const auto next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos || part.name.empty()) return std::nullopt;
    part.data = std::string(body.substr(data_start, next - data_start));
    parts.push_back(std::move(part));
    if (parts.size() > kMaxParts) return std::nullopt;
    at = next + 2 + delimiter.size();
  }
}

}  // namespace topbins::publisher
