/*
 * Finds a picture by folder and id, testing where it lies and how large it is before any of it is
 * read.
 */
#include "publisher/content_folder.hpp"

#include <fstream>

#include "publisher/request.hpp"

namespace topbins::publisher {

bool inside(const fs::path& p, const fs::path& root) {
  // Compares whole path parts: under root /a, /a/b gives "b" and passes, while /ab gives "../ab"
  // and fails.
  auto rel = p.lexically_relative(root);
  return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}

bool read_whole(const fs::path& p, std::uint64_t size, std::string& data) {
  std::ifstream in(p, std::ios::binary);
  data.assign(static_cast<std::size_t>(size), '\0');
  return static_cast<bool>(in.read(data.data(), static_cast<std::streamsize>(size)));
}

fs::path ContentFolder::picture_file(const char* folder, const std::string& id,
                                     std::uint64_t& size) const {
  std::error_code ec;
  // Resolves links and ".." before the test below, so a path is judged by where it leads; a
  // missing file sets ec.
  fs::path p = fs::canonical(root_ / folder / (id + ".png"), ec);
  if (ec || !inside(p, root_)) return {};
  auto st = fs::status(p, ec);
  if (ec || !fs::is_regular_file(st)) return {};
  size = fs::file_size(p, ec);
  if (ec || size < kPngHeadBytes || size > max_file_) return {};
  return p;
}

bool ContentFolder::has_picture(const char* folder, const std::string& id) const {
  std::uint64_t size = 0;
  fs::path p = picture_file(folder, id, size);
  if (p.empty()) return false;
  std::ifstream in(p, std::ios::binary);
  char head[kPngHeadBytes];
  // A short read fails first, so is_png sees a full header.
  return in.read(head, sizeof head) && is_png(std::string_view(head, sizeof head));
}

}  // namespace topbins::publisher
