// The browser's opener: a new tab with no handle back to this page. The address is handed over as a
// string argument, never as code.
#include <emscripten.h>

#include "platform/net/UrlOpener.h"

namespace tb {

void UrlOpener::SystemOpen(const std::string& url) {
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
}

void UrlOpener::Reap() {}

}  // namespace tb
