// The store in the browser: saves are committed at once on the main loop (no writer thread), and after each
// committed save the data folder, an IndexedDB-backed folder, is copied to IndexedDB.
//
// A save is whole across a reload: the copy is taken between frames, when the SQLite file holds a committed
// transaction and no journal is left (journal_mode=DELETE removes it at commit), and the copy of every
// changed file is written in one IndexedDB transaction, which the browser applies entirely or not at all.
// Copies never overlap: a save during a copy asks for one more copy when it ends.
// The JavaScript in this file (EM_ASM and EM_JS) is not C++: the formatter leaves the file as written.
// clang-format off
#include <emscripten.h>

#include "platform/store/Store.h"

namespace tb {

void KeyValueStore::StartWriter() {}

void StoreFileCommitted(const std::string&) {
    EM_ASM({
        if (typeof IDBFS === "undefined" || !Module.topbinsDataMounted) return;
        if (Module.topbinsSyncing) {
            Module.topbinsSyncAgain = true;
            return;
        }
        Module.topbinsSyncing = true;
        var run = function() {
            Module.topbinsSyncAgain = false;
            FS.syncfs(false, function(err) {
                if (err) console.warn("TopBins: the store could not be copied to IndexedDB: " + err);
                if (Module.topbinsSyncAgain) run();
                else {
                    Module.topbinsSyncing = false;
                    Module.topbinsSyncCount = (Module.topbinsSyncCount || 0) + 1;
                }
            });
        };
        run();
    });
}

}  // namespace tb
// clang-format on
