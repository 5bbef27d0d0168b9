// The publisher's catalog reader: any text is read into valid entries or refused with one short
// line, whatever the text holds (long tokens, line breaks, secrets, broken UTF-8).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "publisher/catalog.hpp"

using namespace topbins::publisher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& app : parse_catalog_json(text))
      validate(app);  // what is read passes the rules
  } catch (const InvalidInput& e) {
    const std::string line = e.what();
    if (line.empty() || line.size() > 400 || line.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
