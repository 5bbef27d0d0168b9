#pragma once
// What the renderer is to draw, kept up to date as the scene changes rather than searched for each frame: the
// cameras, mesh renderers, trails, lines and interface elements that are active and enabled on objects not marked for
// destruction. A component joins its list the moment that becomes true (attached, enabled, its object or a
// parent activated, moved under an active parent) and leaves the moment it ends (disabled, deactivated, moved
// under an inactive parent, its object marked for destruction, or freed), woken or not, exactly as a search of
// the scene's active objects would have found it.
//
// Each list is in the scene's order: objects in order of creation, an object's components in order of
// attachment. Drawing sorts by depth, distance and `order` and breaks ties by this order, as it always has.
// Every stay in a list has an id of its own, never given twice, for what the renderer keeps about an item
// (a trail's path): an item that leaves and comes back starts afresh.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

class Camera;
class Component;
class Renderer;
class TrailRenderer;
class LineRenderer;
class UiElement;

template <class T>
class DrawList {
public:
    struct Entry {
        T* item;
        uint64_t id;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool Contains(const T* item) const;

    // Joins or leaves as the component's flags now say.
    void Follow(T* item);
    // The component is being freed.
    void Leave(T* item);

private:
    struct Key {
        unsigned long long object, component;
        auto operator<=>(const Key&) const = default;
    };
    static Key KeyOf(const T* item);
    std::vector<Entry> entries_;
    std::vector<Key> keys_;  // beside the entries, in the same order
};

namespace DrawLists {
DrawList<Camera>& cameras();
DrawList<Renderer>& renderers();
DrawList<TrailRenderer>& trails();
DrawList<LineRenderer>& lines();
DrawList<UiElement>& elements();
}  // namespace DrawLists

}  // namespace tb
