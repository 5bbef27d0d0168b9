/*
 * Keeps one sorted list per drawable type in step with the components' state. Follow compares
 * whether an item should be drawn with whether it is listed and edits the list only when the two
 * differ, so a repeated call keeps the entry and its id. Entries and keys are parallel vectors, so
 * every insert or erase must hit both at the same index.
 */
#include "platform/render/DrawLists.h"

#include <algorithm>

#include "platform/render/Render.h"
#include "platform/render/Ui.h"

namespace tb {

namespace {
// Shared by all the lists and raised before use, so the first id is 1 and 0 is never handed out.
uint64_t g_nextId = 0;

bool Drawn(const Component* c) { return c->isActiveAndEnabled() && !c->gameObject()->destroyed(); }
}  // namespace

template <class T>
typename DrawList<T>::Key DrawList<T>::KeyOf(const T* item) {
    return Key{item->gameObject()->serial(), item->serial()};
}

template <class T>
bool DrawList<T>::Contains(const T* item) const {
    return std::any_of(entries_.begin(), entries_.end(), [item](const Entry& e) { return e.item == item; });
}

template <class T>
void DrawList<T>::Follow(T* item) {
    if (!item->gameObject()) return;
    const Key key = KeyOf(item);
    // One search gives both membership and the insertion point: with keys (3,7) and (5,2) listed,
    // (4,9) lands at index 1, between them.
    auto k = std::lower_bound(keys_.begin(), keys_.end(), key);
    const size_t at = static_cast<size_t>(k - keys_.begin());
    const bool listed = k != keys_.end() && *k == key;
    const bool drawn = Drawn(item);
    if (drawn && !listed) {
        keys_.insert(k, key);
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{item, ++g_nextId});
    } else if (!drawn && listed) {
        keys_.erase(k);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

template <class T>
void DrawList<T>::Leave(T* item) {
    // Found by address alone: its object may be being freed with it.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].item == item) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// The member bodies are visible only here, so a list of another type needs its own line or fails
// to link.
template class DrawList<Camera>;
template class DrawList<Renderer>;
template class DrawList<TrailRenderer>;
template class DrawList<LineRenderer>;
template class DrawList<UiElement>;

// Never freed: a component freed while the program exits still leaves its list.
namespace DrawLists {
DrawList<Camera>& cameras() {
    static auto* list = new DrawList<Camera>;
    return *list;
}
DrawList<Renderer>& renderers() {
    static auto* list = new DrawList<Renderer>;
    return *list;
}
DrawList<TrailRenderer>& trails() {
    static auto* list = new DrawList<TrailRenderer>;
    return *list;
}
DrawList<LineRenderer>& lines() {
    static auto* list = new DrawList<LineRenderer>;
    return *list;
}
DrawList<UiElement>& elements() {
    static auto* list = new DrawList<UiElement>;
    return *list;
}
}  // namespace DrawLists

}  // namespace tb
