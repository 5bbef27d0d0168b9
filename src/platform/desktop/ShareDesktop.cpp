// The desktop's share: the line and its link copied to the clipboard (SDL's, so the window's).
#include <SDL.h>

#include "platform/core/Log.h"
#include "platform/core/Share.h"

namespace tb {

void Share::Line(const std::string& text, const std::string& url) {
    const std::string line = url.empty() ? text : text + " " + url;
    if (SDL_SetClipboardText(line.c_str()) == 0) Debug::Log("Share: copied to the clipboard");
    else Debug::LogWarning(std::string("Share: no clipboard (") + SDL_GetError() + ")");
}

}  // namespace tb
