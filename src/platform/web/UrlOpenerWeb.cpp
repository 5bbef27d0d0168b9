// The browser's opener: a new tab with no handle back to this page. The address is handed over as a
// string argument, never as code.
// The JavaScript in this file (EM_ASM and EM_JS) is not C++: the formatter leaves the file as written.
// clang-format off
#include <emscripten.h>

#include "platform/net/UrlOpener.h"

namespace tb {

void UrlOpener::SystemOpen(const std::string& url) {
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
}

void UrlOpener::Reap() {}

}  // namespace tb
// clang-format on
