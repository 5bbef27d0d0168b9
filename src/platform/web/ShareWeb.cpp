// The browser's share: the Web Share API's sheet where there is one, else the clipboard. The press that
// asked for it was a moment ago, so the browser still counts the share as the player's.
// The JavaScript in this file (EM_ASM and EM_JS) is not C++: the formatter leaves the file as written.
// clang-format off
#include <emscripten.h>

#include "platform/core/Share.h"

namespace tb {

namespace {

EM_JS(void, tb_share_line, (const char* textPtr, const char* urlPtr), {
    var text = UTF8ToString(textPtr), url = UTF8ToString(urlPtr);
    function copy() {
        var line = url ? text + " " + url : text;
        if (!navigator.clipboard || !navigator.clipboard.writeText) { console.log("TopBins: share: no share sheet, no clipboard"); return; }
        navigator.clipboard.writeText(line).then(function () { console.log("TopBins: share: copied to the clipboard"); },
                                                 function (e) { console.log("TopBins: share: clipboard refused: " + e.name); });
    }
    var data = url ? { title: "TopBins", text: text, url: url } : { title: "TopBins", text: text };
    if (navigator.share && (!navigator.canShare || navigator.canShare(data))) {
        navigator.share(data).then(function () { console.log("TopBins: share: shared"); }, function (e) {
            // The player closing the sheet is an answer; anything else falls back to the clipboard.
            if (e && e.name === "AbortError") console.log("TopBins: share: closed");
            else copy();
        });
    } else {
        copy();
    }
});

}  // namespace

void Share::Line(const std::string& text, const std::string& url) { tb_share_line(text.c_str(), url.c_str()); }

}  // namespace tb
// clang-format on
