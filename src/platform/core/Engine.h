#pragma once
// The engine: owns the scene objects, runs one frame at a time in a fixed order, schedules timed calls and
// routines, and switches scenes. One engine is current at a time (the game's, or a test's).
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace tb {

// A subsystem that takes part in the frame (physics, tweens, animation, drawing).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void FixedStep(float /*dt*/) {}  // after all FixedUpdate of one physics step
    virtual void AfterUpdate() {}            // with the timed calls, after Update
    virtual void Animate() {}                // animation, root motion and IK pass
    virtual void Draw() {}
    virtual void OnObjectDestroyed(GameObject*) {}
};

struct AsyncOperation {
    std::string sceneName;
    float progress = 0;
    bool isDone = false;
    bool allowSceneActivation = true;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // Objects. New objects belong to the active scene; their components wake at the start of the next frame.
    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    void Destroy(GameObject* go);                     // deferred to the end of the frame
    void Destroy(Component* c);                       // deferred to the end of the frame
    void DontDestroyOnLoad(GameObject* go);           // survives scene changes (the root object)
    GameObject* Find(const std::string& name) const;  // an active object by name
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    template <class T>
    T* FindObjectOfType() const {
        for (auto& go : objects_) {
            if (go->destroyed() || !go->activeInHierarchy()) continue;
            if (auto* c = go->GetComponent<T>()) return c;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (auto& go : objects_) {
            if (go->destroyed() || !go->activeInHierarchy()) continue;
            for (auto& c : go->components())
                if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
        }
        return out;
    }

    // One frame of `realDt` seconds of real time.
    void Frame(float realDt);
    // Wakes and starts what is pending now, as the start of a frame would (tests use it after building).
    void WakePending();

    // Hooks of the frame: the input step (between physics and Update).
    std::function<void()> inputStep;
    void AddSystem(EngineSystem* s) { systems_.push_back(s); }
    void RemoveSystem(EngineSystem* s);

    // Scenes, registered by name with a builder that creates their objects. Build index = registration order.
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const;
    const std::vector<std::string>& sceneNames() const { return sceneOrder_; }
    void LoadScene(const std::string& name);  // switches at the end of the current frame
    // Loads in the background: progress grows to 0.9 over `asyncLoadSeconds` of real time, then holds until
    // allowSceneActivation is set; the switch happens at the end of that frame and isDone follows.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    float asyncLoadSeconds = 0.25f;
    const std::string& activeScene() const { return activeScene_; }
    // Switches now (used once at program start, outside any frame).
    void SwitchSceneNow(const std::string& name);

    // Application pause (focus lost / regained): calls OnApplicationPause on every live component.
    void SetApplicationPaused(bool paused);

    // While anything holds the game (a full-screen ad, the window without focus) game time stands still and
    // `onGameHeld` pauses the sound; real time goes on, so an ad's own count-down still runs.
    void HoldGame(const void* holder, bool hold);
    bool gameHeld() const { return !holders_.empty(); }
    std::function<void(bool held)> onGameHeld;

    // Scheduler, used by Component.
    void ScheduleInvoke(Component* c, const std::string& name, float delay, float rate);
    void ScheduleInvoke(Component* c, std::function<void()> call, float delay);
    void CancelInvokes(Component* c, const std::string* name);
    bool IsInvoking(const Component* c, const std::string& name) const;
    void StartRoutine(Component* c, Routine r);
    void StopRoutines(Component* c);

    // Called by GameObject when activation changes.
    void OnActivationChanged(GameObject* go, bool nowActive);
    void OnComponentAttached(Component* c);
    void OnEnabledChanged(Component* c);
    // An object moved under an active parent: components waiting for activation may wake.
    void OnHierarchyActivated() { wakeScan_ = true; }

    long frameCount() const;
    // Drops the part of a physics step left over from earlier frames: a scene that must play the same
    // however it was reached starts its physics steps afresh.
    void ResetFixedClock() { fixedAccumulator_ = 0; }

private:
    std::vector<const void*> holders_;
    struct InvokeEntry {
        Component* owner;
        std::string name;
        double due;
        float rate;  // < 0: once
        long seq;
        bool cancelled = false;
        std::function<void()> call{};  // the typed form's callable; empty for a call by name
    };
    struct RoutineEntry {
        Component* owner;
        Routine routine;
        bool stopped = false;
    };

    template <class F>
    void ForEachLive(unsigned char skipIf, F&& f);  // skips components marked with any of `skipIf`
    void RunFixedSteps();
    void RunInvokes();
    void RunRoutines(bool endOfFrame);
    void DestroyPending();
    template <class F>
    void ForEachSystem(F&& f);
    void ApplySceneSwitch();
    void UnloadSceneObjects();
    void CallEnable(Component* c);
    void WakeNow(Component* c);          // Awake, and joins the live components
    void MarkDestroyed(GameObject* go);  // destruction requested: its components learn it at once
    void CallDisable(Component* c);

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> pendingWake_;
    std::vector<Component*> liveComponents_;  // woken, in wake order
    // For Update, FixedUpdate and LateUpdate: the live components that may override it, in wake order. Renewed
    // when the live components change or one turns out not to override it, so that each pass visits only
    // the few that do something.
    std::vector<Component*> stepLists_[3];
    bool stepListStale_[3] = {true, true, true};
    int stepPassDepth_[3] = {0, 0, 0};  // a pass inside a pass leaves the list as it is
    void LiveChanged() { stepListStale_[0] = stepListStale_[1] = stepListStale_[2] = true; }
    std::vector<Component*> unstarted_;  // woken and not started yet, in wake order
    // Something may be ready to wake or start: set by attaching, enabling and activation; WakePending does
    // nothing until then.
    bool wakeScan_ = false;
    std::vector<EngineSystem*> systems_;
    std::vector<InvokeEntry> invokes_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    long invokeSeq_ = 0;
    bool destroyRequested_ = false;
    double fixedAccumulator_ = 0;

    std::map<std::string, SceneBuilder> scenes_;
    std::vector<std::string> sceneOrder_;
    std::string activeScene_;
    std::string pendingScene_;
    std::shared_ptr<AsyncOperation> asyncOp_;
    double asyncStarted_ = 0;
};

// On an object that covers the whole game (a full-screen ad): holds the game while the object is active.
class HoldsGame : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace tb
