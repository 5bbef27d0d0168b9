// The publisher service's form reader: any body is refused or read into clean, bounded fields, and
// what was read survives being encoded and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publisher/catalog.hpp"
#include "publisher/form.hpp"

using namespace topbins::publisher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string error;
  const FormLimits limits;
  auto form = parse_form(body, error, limits);
  if (!form) {
    if (error.empty()) std::abort();  // a refusal always says why
  } else {
    if (form->size() > limits.max_fields) std::abort();
    std::string again;
    for (const auto& [name, value] : *form) {
      if (name.empty() || name.size() > limits.max_name || value.size() > limits.max_value)
        std::abort();
      if (!is_clean_text(name) || !is_clean_text(value)) std::abort();
      if (!again.empty()) again += '&';
      again += url_encode(name) + "=" + url_encode(value);
    }
    std::string error2;
    auto reread = parse_form(again, error2, limits);
    if (!reread || *reread != *form) std::abort();
  }
  // Any text comes back from its encoding unchanged.
  auto decoded = url_decode(url_encode(body));
  if (!decoded || *decoded != body) std::abort();
  return 0;
}
