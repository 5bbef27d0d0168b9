#pragma once
// Number formatting for log lines, trace lines and on-screen texts.
#include <string>

namespace tb {

// Shortest text that reads back as the same float ("0.0085", "200", "-22").
std::string FormatFloat(float v);
// At least `digits` digits, zero-padded ("00" format for digits = 2).
std::string FormatInt(int v, int digits = 1);

// Shortest round-trip text in the plain or the exponent notation, whichever is shorter (plain on a tie):
// "0.0085", "1e+20", "-0", "inf", "nan". The same text on every build and platform, so that traces of
// the desktop and the browser build compare line by line.
std::string ShortestText(float v);
std::string ShortestText(double v);

}  // namespace tb
