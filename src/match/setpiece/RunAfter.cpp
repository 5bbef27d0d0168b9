/*
 * Runs a task after a delay on a carrier object created for it, and lists the carriers by owner so
 * that they can be cancelled together. A carrier leaves the list when its task has run, when its
 * owner's tasks are removed, or when it is destroyed.
 */
#include "match/setpiece/RunAfter.h"

#include <algorithm>

namespace tb {

std::map<const void*, std::vector<RunAfter*>>& RunAfter::_hash() {
    static std::map<const void*, std::vector<RunAfter*>> registry;
    return registry;
}

void RunAfter::runAfter(const void* owner, std::function<void()> task, float time) {
    GameObject* carrier = Engine::Current().CreateObject("RunAfter");
    auto* r = carrier->AddComponent<RunAfter>();
    _hash()[owner].push_back(r);
    r->_owner = owner;
    r->_task = std::move(task);
    r->Invoke([r] { r->Run(); }, time);  // game time: slowed by slow motion, stopped by pause
}

void RunAfter::Run() {
    // A local copy, because the task may itself call removeTasks for its owner, and CleanUp then
    // empties _task during the call.
    auto task = _task;
    if (task) task();
    removeTask(_owner, this);
    CleanUp();
}

void RunAfter::CleanUp() {
    CancelInvoke();
    _task = nullptr;
    Engine::Current().Destroy(gameObject());
}

void RunAfter::removeTasks(const void* owner) {
    auto it = _hash().find(owner);
    if (it == _hash().end()) return;
    // Moved out first, so the loop does not walk a list that removeTask could change.
    auto tasks = std::move(it->second);
    it->second.clear();
    for (RunAfter* t : tasks) t->CleanUp();
}

void RunAfter::removeTask(const void* owner, const RunAfter* task) {
    auto it = _hash().find(owner);
    if (it == _hash().end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), task), v.end());
}

size_t RunAfter::PendingCount(const void* owner) {
    auto it = _hash().find(owner);
    return it == _hash().end() ? 0 : it->second.size();
}

void RunAfter::OnDestroy() {
    // Destroyed with its scene: no owner may keep a pointer to it.
    removeTask(_owner, this);
}

}  // namespace tb
