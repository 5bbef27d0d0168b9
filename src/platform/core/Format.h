#pragma once
// Number formatting for log lines and on-screen texts.
#include <string>

namespace tb {

// Shortest text that reads back as the same float ("0.0085", "200", "-22").
std::string FormatFloat(float v);
// At least `digits` digits, zero-padded ("00" format for digits = 2).
std::string FormatInt(int v, int digits = 1);

}  // namespace tb
