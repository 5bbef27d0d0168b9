// The content folder the pictures and the privacy page come from: only regular files inside it
// (symbolic links resolved first), within a size limit, and pictures only when their header says
// a game can take them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace topbins::publisher {

namespace fs = std::filesystem;

// Inside `root` (both canonical).
bool inside(const fs::path& p, const fs::path& root);

// Reads the first `size` bytes of `p` into `data`.
bool read_whole(const fs::path& p, std::uint64_t size, std::string& data);

class ContentFolder {
 public:
  ContentFolder() = default;
  // `root` canonical; files above `max_file` bytes are not served.
  ContentFolder(fs::path root, std::uint64_t max_file)
      : root_(std::move(root)), max_file_(max_file) {}

  const fs::path& root() const { return root_; }
  std::uint64_t max_file() const { return max_file_; }

  // The file of picture `id` in `folder` ("icons", "app_banners") when it is inside the content
  // folder and within the size limit, with its size; empty otherwise. Its content is not checked.
  fs::path picture_file(const char* folder, const std::string& id, std::uint64_t& size) const;
  // True when that file is there and starts as a PNG picture a game can take.
  bool has_picture(const char* folder, const std::string& id) const;

 private:
  fs::path root_;
  std::uint64_t max_file_ = 0;
};

}  // namespace topbins::publisher
