// Level data: any bytes parse or give one error line; parsed levels keep their invariants.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../FuzzCheck.h"
#include "scenes/LevelData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<tb::LevelData> out;
    std::string error;
    if (!tb::ParseLevels(text, "levels.json", out, error)) {
        tb::fuzz::RequireOneLine(error);
        return 0;
    }
    for (auto& l : out) {
        if (l.chances < 1 || l.target < 1 || static_cast<int>(l.spots.size()) < l.target) std::abort();
        if (!(l.time >= 0 && l.time <= 3600) || l.hurdles.size() < l.spots.size()) std::abort();
    }
    return 0;
}
