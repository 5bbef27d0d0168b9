#pragma once
// Delayed calls keyed by an owner: runAfter schedules an action on a carrier object of its own; an owner can
// drop all of its pending actions at once.
#include <functional>
#include <map>
#include <vector>

#include "platform/core/Engine.h"

namespace tb {

class RunAfter : public Component {
public:
    static void runAfter(const void* owner, std::function<void()> task, float time);
    static void removeTasks(const void* owner);
    static void removeTask(const void* owner, const RunAfter* task);
    static size_t PendingCount(const void* owner);

    const void* _owner = nullptr;
    std::function<void()> _task;

    void OnDestroy() override;

private:
    void Run();
    void CleanUp();
    static std::map<const void*, std::vector<RunAfter*>>& _hash();
};

}  // namespace tb
