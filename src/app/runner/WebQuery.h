#pragma once
// The browser build's options, read from the page's query string as the desktop reads its command line:
// trace=1, seed=N, scene=NAME, size=WxH, data=NAME (a separate store, for tests), duel=CODE (a friend's
// link: join that online duel).
#include <cstdint>
#include <string>
#include <vector>

namespace tb {

struct WebQuery {
    bool trace = false;
    uint64_t seed = 1;
    std::string scene;                  // empty: the first scene
    int width = 0, height = 0;          // 0: the page's size
    std::string dataName = "topbins";   // the store's folder (and IndexedDB) name
    // The online duel to join as the friend: the link's code (22 to 64 base64url characters) or the
    // six-character short code (upper-cased). Empty: none.
    std::string duel;
    std::vector<std::string> warnings;  // values that were not understood, and so not used
};

// Reads "?a=1&b=2" (or without the "?"). Unknown keys are left alone; a wrong value is named in
// `warnings` and its default kept, so a mistyped address still plays.
WebQuery ParseWebQuery(const std::string& query);

// The settings the page starts with when the store has no settings file: the publisher service at the
// page's own origin ("http://host:port").
std::string WebDefaultSettings(const std::string& origin);

}  // namespace tb
