#pragma once
// Static multicast events. Handlers run in subscription order and are identified by (owner, name), so the
// same handler can be removed again. Raising takes a snapshot: a handler added while the event runs does not
// run in that raise, a handler removed while it runs is skipped if it has not run yet.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tb {

template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;

    // An event that starts with one handler that does nothing, so raising it never meets an empty list.
    static Event WithEmptyHandler() {
        Event e;
        e.Add(nullptr, "empty", [](Args...) {});
        return e;
    }

    void Add(const void* owner, std::string name, Fn fn) {
        auto h = std::make_shared<Handler>();
        h->owner = owner;
        h->name = std::move(name);
        h->fn = std::move(fn);
        handlers_.push_back(std::move(h));
    }

    // Removes the last handler added with this identity, as removing a delegate does.
    void Remove(const void* owner, const std::string& name) {
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
            if ((*it)->owner == owner && (*it)->name == name) {
                (*it)->removed = true;
                handlers_.erase(std::next(it).base());
                return;
            }
    }

    void RemoveOwner(const void* owner) {
        for (auto it = handlers_.begin(); it != handlers_.end();)
            if ((*it)->owner == owner) {
                (*it)->removed = true;
                it = handlers_.erase(it);
            } else {
                ++it;
            }
    }

    void Raise(Args... args) const {
        auto snapshot = handlers_;
        for (auto& h : snapshot)
            if (!h->removed) h->fn(args...);
    }

    size_t Count() const { return handlers_.size(); }
    bool Empty() const { return handlers_.empty(); }
    void Clear() { handlers_.clear(); }

private:
    struct Handler {
        const void* owner = nullptr;
        std::string name;
        Fn fn;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Handler>> handlers_;
};

}  // namespace tb
