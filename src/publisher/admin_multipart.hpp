// Reader of multipart/form-data bodies (the pages' picture uploads): each part's field name,
// file name and bytes. Strict: a missing boundary, a part without its headers' end or the closing
// boundary, or more than a few parts make the whole body refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace topbins::publisher {

struct MultipartPart {
  std::string name;      // the form field
  std::string filename;  // empty for a plain field
  std::string data;
};

// The boundary of a "multipart/form-data; boundary=..." content type; empty when it has none.
std::string multipart_boundary(std::string_view content_type);

std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view body,
                                                          std::string_view boundary);

}  // namespace topbins::publisher
