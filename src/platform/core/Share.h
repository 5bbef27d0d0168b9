#pragma once
// Hands a line of text and a link to the system for the player to pass on: the browser's share sheet
// where it has one, else the clipboard (the desktop's clipboard through SDL). One backend per platform.
#include <string>

namespace tb {

class Share {
public:
    static void Line(const std::string& text, const std::string& url);
};

}  // namespace tb
