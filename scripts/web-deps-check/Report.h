// The check's steps report through one function, so every line has the same form.
#pragma once

#include <string>

void report(const char* step, bool ok, const std::string& why = {});
// The header-only libraries: each compiles and gives its plain result.
void checkHeaders();
