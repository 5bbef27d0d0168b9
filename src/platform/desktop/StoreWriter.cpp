// The desktop's store writer: saves are committed on a thread of their own.
#include "platform/store/Store.h"

namespace tb {

void KeyValueStore::StartWriter() {
    stop_ = false;
    writer_ = std::thread([this] { WriterLoop(); });
}

void StoreFileCommitted(const std::string&) {}

}  // namespace tb
