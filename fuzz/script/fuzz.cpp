// Headless scripts: any bytes parse or give one error line; what parses stays inside the script bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "app/runner/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<tb::ScriptAction> out;
    std::string error;
    if (!tb::ParseScript(text, "fuzz.jsonl", out, error)) {
        tb::fuzz::RequireOneLine(error);
        return 0;
    }
    for (auto& a : out)
        if (a.t < 0 || a.t > 3600 || a.frames < 1 || a.frames > 600) std::abort();
    return 0;
}
