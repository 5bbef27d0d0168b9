/*
 * Drives components from attachment to destruction and advances game time, physics steps, timed
 * calls and routines once per Frame. Attaching or activating queues work for WakePending, which
 * runs Awake and OnEnable and then Start; later passes visit started, active components. Callbacks
 * may create, cancel or destroy while a pass is running, so most requests just set a flag or a
 * pending name, and the end of the frame acts on them: DestroyPending frees first, then
 * ApplySceneSwitch builds the next scene. The lists share raw Component pointers, so they must be
 * purged before the owning objects go.
 */
#include "platform/core/Engine.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {
// The engine built last. A destructor clears it only if it still points to that engine, so
// destroying an older one leaves the newer one current.
Engine* g_current = nullptr;

GameObject* RootOf(GameObject* go) {
    while (go->parent()) go = go->parent();
    return go;
}
}  // namespace

// Flags the object and tells its components, but frees nothing and does not set destroyRequested_.
// The caller must set it or run DestroyPending itself.
void Engine::MarkDestroyed(GameObject* go) {
    go->destroyed_ = true;
    for (auto& c : go->components_) c->OnActiveAndEnabledChanged();
}

Engine::Engine() {
    g_current = this;
    Time::Reset();
}

Engine::~Engine() {
    // Every object goes, persistent ones too, so that components leave the static events they joined.
    for (auto& go : objects_) MarkDestroyed(go.get());
    DestroyPending();
    if (g_current == this) g_current = nullptr;
}

Engine& Engine::Current() { return *g_current; }
bool Engine::HasCurrent() { return g_current != nullptr; }

long Engine::frameCount() const { return Time::frameCount; }

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent) {
    // Objects are held by unique_ptr, so the returned pointer stays good when the vector grows.
    objects_.push_back(std::make_unique<GameObject>(name));
    GameObject* go = objects_.back().get();
    if (parent) go->SetParent(parent, false);
    return go;
}

void Engine::Destroy(GameObject* go) {
    if (!go || go->destroyed_) return;
    // The flag is set before the children are visited, and a second request for the same object
    // returns at the check above.
    MarkDestroyed(go);
    for (auto* ch : go->children_) Destroy(ch);
    destroyRequested_ = true;
}

void Engine::Destroy(Component* c) {
    if (!c || c->destroyed_) return;
    c->destroyed_ = true;
    destroyRequested_ = true;
}

// The mark goes on the root because UnloadSceneObjects tests the root of each object: keeping one
// child keeps its whole tree.
void Engine::DontDestroyOnLoad(GameObject* go) { RootOf(go)->persistent_ = true; }

GameObject* Engine::Find(const std::string& name) const {
    for (auto& go : objects_)
        if (!go->destroyed_ && go->name == name && go->activeInHierarchy()) return go.get();
    return nullptr;
}

void Engine::RemoveSystem(EngineSystem* s) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end());
}

// ---- lifecycle ----

void Engine::OnComponentAttached(Component* c) {
    pendingWake_.push_back(c);
    wakeScan_ = true;
}

// enableCalled_ pairs the two callbacks: OnDisable runs only after an OnEnable, and neither
// repeats. It changes before the callback, so a nested enable or disable from inside sees the new
// state.
void Engine::CallEnable(Component* c) {
    if (c->enableCalled_ || c->destroyed_) return;
    c->enableCalled_ = true;
    c->OnEnable();
}

void Engine::CallDisable(Component* c) {
    if (!c->enableCalled_) return;
    c->enableCalled_ = false;
    c->OnDisable();
}

// The flag and both lists are updated before Awake runs. If Awake activates other objects, their
// components therefore come later in wake order, and this one is not woken twice.
void Engine::WakeNow(Component* c) {
    c->awoken_ = true;
    liveComponents_.push_back(c);
    LiveChanged();
    unstarted_.push_back(c);
    c->Awake();
}

void Engine::WakePending() {
    // Nothing was attached, enabled or activated since the last pass: nothing can wake or start.
    if (!wakeScan_) return;
    // Cleared before the work, so that an attach or activation made by a callback raises it again
    // for the next pass.
    wakeScan_ = false;
    // Waking may create objects whose components wake in the same pass, as instantiating in Awake does.
    bool progress = true;
    while (progress) {
        progress = false;
        std::vector<Component*> batch;
        // The swap leaves pendingWake_ empty to receive what Awake attaches, which the next round
        // picks up. Components on inactive objects go back in without counting as progress, so the
        // loop ends once nothing can wake.
        batch.swap(pendingWake_);
        for (auto* c : batch) {
            if (c->destroyed_ || c->gameObject_->destroyed_) continue;
            if (c->awoken_) continue;
            if (!c->gameObject_->activeInHierarchy()) {
                pendingWake_.push_back(c);  // wakes when its object is activated
                continue;
            }
            WakeNow(c);
            // Tested after Awake, which may have disabled the component or deactivated its object.
            if (c->enabled_ && c->gameObject_->activeInHierarchy()) CallEnable(c);
            progress = true;
        }
    }
    // Start may wake more (by activating objects); they start in this pass too, in wake order.
    for (size_t i = 0; i < unstarted_.size(); ++i) {
        // Read by index because Start can wake components and grow this vector, which would
        // invalidate an iterator.
        Component* c = unstarted_[i];
        // A component that is inactive now stays in unstarted_ and gets its Start in a later pass,
        // once it is enabled and its object active.
        if (c->started_ || c->destroyed_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        c->Start();
    }
    unstarted_.erase(
        std::remove_if(unstarted_.begin(), unstarted_.end(), [](Component* c) { return c->started_ || c->destroyed_; }),
        unstarted_.end());
}

// Activation wakes components at once instead of waiting for the next frame, though Start is still
// left to WakePending. The index loop allows callbacks to attach further components to the same
// object.
void Engine::OnActivationChanged(GameObject* go, bool nowActive) {
    wakeScan_ = true;
    for (size_t i = 0; i < go->components_.size(); ++i) {
        Component* c = go->components_[i].get();
        if (c->destroyed_) continue;
        if (nowActive) {
            if (!c->awoken_) {
                pendingWake_.erase(std::remove(pendingWake_.begin(), pendingWake_.end(), c), pendingWake_.end());
                WakeNow(c);
            }
            if (c->enabled_) CallEnable(c);
        } else {
            CallDisable(c);
            // Deactivating the object ends its routines, whereas OnEnabledChanged leaves them
            // running. Timed calls go on in both cases, since RunInvokes looks only at
            // destruction.
            StopRoutines(c);
        }
    }
}

void Engine::OnEnabledChanged(Component* c) {
    wakeScan_ = true;
    // Before Awake nothing is called: WakePending reads enabled_ when the component wakes.
    if (!c->awoken_ || !c->gameObject_->activeInHierarchy()) return;
    if (c->enabled_) CallEnable(c);
    else CallDisable(c);
}

// Each skip bit has its own cached list: 0 for Update, 1 for FixedUpdate, 2 for LateUpdate.
template <class F>
void Engine::ForEachLive(unsigned char skipIf, F&& f) {
    const int k = skipIf == Component::kNoUpdate ? 0 : skipIf == Component::kNoFixedUpdate ? 1 : 2;
    std::vector<Component*>& list = stepLists_[k];
    // Rebuilt only by the outermost pass, because clearing the list inside a nested one would
    // change it under the loop that is still reading it.
    if (stepListStale_[k] && stepPassDepth_[k] == 0) {
        list.clear();
        for (Component* c : liveComponents_)
            if (!(c->noStep_ & skipIf)) list.push_back(c);
        stepListStale_[k] = false;
    }
    // Components woken during the pass join the list for the next one, as they always joined the next pass.
    const size_t n = list.size();
    ++stepPassDepth_[k];
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        // Checked again for each component, since one called earlier in this pass may have
        // disabled or destroyed it.
        if ((c->noStep_ & skipIf) || c->destroyed_ || !c->started_ || !c->isActiveAndEnabled()) continue;
        f(c);
        // A call that sets its own skip bit drops the component from the list at the next rebuild.
        if (c->noStep_ & skipIf) stepListStale_[k] = true;
    }
    --stepPassDepth_[k];
}

// The systems as they are when the pass starts (one may add or remove systems from its call), copied onto
// the stack rather than the heap: there are only a few.
template <class F>
void Engine::ForEachSystem(F&& f) {
    constexpr size_t kOnStack = 16;
    if (systems_.size() > kOnStack) {
        for (auto* s : std::vector<EngineSystem*>(systems_)) f(s);
        return;
    }
    EngineSystem* snapshot[kOnStack];
    const size_t n = systems_.size();
    std::copy(systems_.begin(), systems_.end(), snapshot);
    for (size_t i = 0; i < n; ++i) f(snapshot[i]);
}

// ---- the frame ----

void Engine::Frame(float realDt) {
    Time::frameCount++;
    Time::unscaledDeltaTime = realDt;
    Time::unscaledTime += realDt;
    // The cap limits game time alone. With a maximum of 0.1 and a time scale of 1, a frame of 0.5
    // s moves Time::time by 0.1 and unscaledTime by 0.5.
    float capped = std::min(realDt, Time::maximumDeltaTime);
    Time::deltaTime = gameHeld() ? 0.f : capped * Time::timeScale;
    Time::time += Time::deltaTime;

    WakePending();
    // A hold taken by what just woke (an ad opened in the last frame) counts from this frame on.
    if (gameHeld() && Time::deltaTime > 0) {
        Time::time -= Time::deltaTime;
        Time::deltaTime = 0;
    }
    RunFixedSteps();
    if (inputStep) inputStep();
    ForEachLive(Component::kNoUpdate, [](Component* c) { c->Update(); });
    RunInvokes();
    RunRoutines(false);
    ForEachSystem([](EngineSystem* s) { s->AfterUpdate(); });
    ForEachSystem([](EngineSystem* s) { s->Animate(); });
    ForEachLive(Component::kNoLateUpdate, [](Component* c) { c->LateUpdate(); });
    ForEachSystem([](EngineSystem* s) { s->Draw(); });
    RunRoutines(true);

    if (asyncOp_ && !asyncOp_->isDone) {
        // With 0.25 s to load, 0.1 s gives 0.4 * 0.9 = 0.36, and 0.9 is reached at 0.25 s. A load
        // time of zero or less goes straight to 0.9.
        float p = asyncLoadSeconds > 0
                      ? static_cast<float>((Time::unscaledTime - asyncStarted_) / asyncLoadSeconds) * 0.9f
                      : 0.9f;
        asyncOp_->progress = std::min(0.9f, p);
        if (asyncOp_->progress >= 0.9f && asyncOp_->allowSceneActivation) pendingScene_ = asyncOp_->sceneName;
    }
    // Destruction comes before the switch, so a LoadScene called from OnDestroy still takes effect
    // in this frame.
    if (destroyRequested_) DestroyPending();
    ApplySceneSwitch();
}

// Spends game time in whole steps and carries the rest over. With a step of 0.02, a remainder of
// 0.005 and a frame of 0.036 make 0.041: two steps run and 0.001 is left.
void Engine::RunFixedSteps() {
    const float frameDelta = Time::deltaTime;
    fixedAccumulator_ += frameDelta;
    const double step = Time::fixedDeltaTime;
    // The small tolerance accepts a sum that rounding left just under a step. A step of zero or
    // less must not enter, as the loop would never end.
    while (step > 0 && fixedAccumulator_ + 1e-6 >= step) {
        Time::inFixedStep = true;
        // Code called in a step reads the step length as deltaTime; the frame's own value is put
        // back after the loop.
        Time::deltaTime = static_cast<float>(step);
        ForEachLive(Component::kNoFixedUpdate, [](Component* c) { c->FixedUpdate(); });
        ForEachSystem([&](EngineSystem* s) { s->FixedStep(static_cast<float>(step)); });
        fixedAccumulator_ -= step;
    }
    Time::inFixedStep = false;
    Time::deltaTime = frameDelta;
}

// ---- timed calls ----

void Engine::ScheduleInvoke(Component* c, const std::string& name, float delay, float rate) {
    // Due times are in game time, so a held game delays them. A negative delay counts as zero.
    invokes_.push_back({c, name, Time::time + std::max(0.f, delay), rate, invokeSeq_++});
}

void Engine::ScheduleInvoke(Component* c, std::function<void()> call, float delay) {
    invokes_.push_back({c, std::string(), Time::time + std::max(0.f, delay), -1, invokeSeq_++, false, std::move(call)});
}

// Entries are flagged, not erased, because RunInvokes may be working through the vector by index.
// Without a name every call of the component is cancelled; with one, calls given as a callable are
// left alone.
void Engine::CancelInvokes(Component* c, const std::string* name) {
    for (auto& e : invokes_)
        if (e.owner == c && (!name || (!e.call && e.name == *name))) e.cancelled = true;
}

bool Engine::IsInvoking(const Component* c, const std::string& name) const {
    for (auto& e : invokes_)
        if (!e.cancelled && !e.call && e.owner == c && e.name == name) return true;
    return false;
}

void Engine::RunInvokes() {
    // Calls due now, earliest first; a call scheduled while this runs waits for the next frame.
    const long lastSeq = invokeSeq_;
    // The search starts over after each call, as the call may have added or cancelled entries.
    // Equal due times run in the order they were scheduled.
    for (;;) {
        int best = -1;
        for (size_t i = 0; i < invokes_.size(); ++i) {
            auto& e = invokes_[i];
            if (e.cancelled || e.seq >= lastSeq || e.due > Time::time + 1e-9) continue;
            if (best < 0 || e.due < invokes_[best].due || (e.due == invokes_[best].due && e.seq < invokes_[best].seq))
                best = static_cast<int>(i);
        }
        if (best < 0) break;
        // Taken out before it runs, since the call may grow the vector. With a rate of 0.1 and a
        // due time of 1.0, at time 1.25 it runs for 1.0, 1.1 and 1.2, and the entry for 1.3 waits.
        InvokeEntry e = std::move(invokes_[best]);
        invokes_.erase(invokes_.begin() + best);
        // A repeated call keeps its place: when its rate is shorter than the frame it runs again in this pass,
        // once for every due time that has passed, as a count-up at a fixed rate must.
        if (e.rate > 0) invokes_.push_back({e.owner, e.name, e.due + e.rate, e.rate, e.seq});
        // The repeat is already queued here, so a CancelInvokes made inside the call reaches it
        // too.
        if (e.owner->destroyed_) continue;
        if (e.call) e.call();
        else if (!e.owner->CallMethod(e.name))
            Debug::LogWarning("Invoke: " + e.owner->gameObject()->name + " has no method named " + e.name);
    }
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.cancelled; }),
                   invokes_.end());
}

// ---- routines ----

void Engine::StartRoutine(Component* c, Routine r) {
    if (!r.Valid()) return;
    auto entry = std::make_unique<RoutineEntry>();
    entry->owner = c;
    entry->routine = std::move(r);
    // The first run may start other routines and move the vector's storage, but the entry itself
    // stays in place on the heap.
    RoutineEntry* raw = entry.get();
    routines_.push_back(std::move(entry));
    raw->routine.Resume();  // runs at once up to its first wait
}

void Engine::StopRoutines(Component* c) {
    for (auto& e : routines_)
        if (e->owner == c) e->stopped = true;
}

void Engine::RunRoutines(bool endOfFrame) {
    // Routines started during this pass have already run to their first wait, so they are left for
    // a later pass.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->stopped || e->routine.Done()) continue;
        WaitState& w = e->routine.Wait();
        bool ready = false;
        switch (w.kind) {
            case WaitKind::None: ready = !endOfFrame; break;
            case WaitKind::Seconds:
                // The frame test keeps a wait of zero seconds from ending in the frame it records.
                // This wait follows game time and stalls while the game is held; the realtime one
                // below does not.
                ready = !endOfFrame && w.frame < Time::frameCount && Time::time + 1e-9 >= w.until;
                break;
            case WaitKind::SecondsRealtime:
                ready = !endOfFrame && w.frame < Time::frameCount && Time::unscaledTime + 1e-9 >= w.until;
                break;
            case WaitKind::EndOfFrame: ready = endOfFrame; break;
            case WaitKind::NextFrame: ready = !endOfFrame && w.frame < Time::frameCount; break;
            case WaitKind::Until:
                // An empty predicate counts as met.
                ready = !endOfFrame && w.frame < Time::frameCount && (!w.predicate || w.predicate());
                break;
        }
        if (!ready) continue;
        // Cleared before Resume, not after, so that a wait set while the routine runs is kept.
        w.kind = WaitKind::None;
        w.predicate = nullptr;
        e->routine.Resume();
    }
    routines_.erase(
        std::remove_if(routines_.begin(), routines_.end(),
                       [](const std::unique_ptr<RoutineEntry>& e) { return e->stopped || e->routine.Done(); }),
        routines_.end());
}

// ---- destruction ----

void Engine::DestroyPending() {
    // Lowered before any callback, so a Destroy made from OnDestroy raises it again for the check
    // at the end.
    destroyRequested_ = false;
    std::vector<Component*> doomedComponents;
    for (auto& go : objects_) {
        if (go->destroyed_) {
            for (auto& c : go->components_) doomedComponents.push_back(c.get());
        } else {
            for (auto& c : go->components_)
                if (c->destroyed_) doomedComponents.push_back(c.get());
        }
    }
    if (doomedComponents.empty() &&
        std::none_of(objects_.begin(), objects_.end(), [](auto& g) { return g->destroyed_; }))
        return;
    // Step calls first, while every object still exists.
    for (auto& go : objects_) {
        if (go->destroyed_) {
            for (auto& c : go->components_) {
                CallDisable(c.get());
                if (c->awoken_) {
                    // Lowering awoken_ first keeps OnDestroy from running twice; a component that
                    // never woke gets no OnDestroy.
                    c->awoken_ = false;
                    c->OnDestroy();
                }
                // The object's components take the flag too, because the purges below test the
                // component and not its object.
                c->destroyed_ = true;
            }
        } else {
            for (auto& c : go->components_)
                if (c->destroyed_ && c->awoken_) {
                    CallDisable(c.get());
                    c->awoken_ = false;
                    c->OnDestroy();
                }
        }
    }
    auto isDoomed = [&](Component* c) { return c->destroyed_; };
    liveComponents_.erase(std::remove_if(liveComponents_.begin(), liveComponents_.end(), isDoomed),
                          liveComponents_.end());
    // The step lists hold the same raw pointers and must be rebuilt before another pass reads
    // them.
    LiveChanged();
    unstarted_.erase(std::remove_if(unstarted_.begin(), unstarted_.end(), isDoomed), unstarted_.end());
    pendingWake_.erase(std::remove_if(pendingWake_.begin(), pendingWake_.end(), isDoomed), pendingWake_.end());
    invokes_.erase(
        std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.owner->destroyed_; }),
        invokes_.end());
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const std::unique_ptr<RoutineEntry>& e) { return e->owner->destroyed_; }),
                    routines_.end());
    for (auto& go : objects_)
        if (go->destroyed_)
            for (auto* s : systems_) s->OnObjectDestroyed(go.get());
    // Detach and free.
    for (auto& go : objects_) {
        // Survivors drop their links to destroyed children while those still exist; after the
        // erase below, reading their flag would touch freed memory.
        if (!go->destroyed_) {
            auto& comps = go->components_;
            comps.erase(std::remove_if(comps.begin(), comps.end(), [](auto& c) { return c->destroyed_; }), comps.end());
            auto& ch = go->children_;
            ch.erase(std::remove_if(ch.begin(), ch.end(), [](GameObject* g) { return g->destroyed_; }), ch.end());
        }
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& g) { return g->destroyed_; }),
                   objects_.end());
    if (destroyRequested_) DestroyPending();  // OnDestroy asked for more
}

// ---- scenes ----

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    // Registering a name again replaces its builder but keeps its build index.
    if (!scenes_.count(name)) sceneOrder_.push_back(name);
    scenes_[name] = std::move(builder);
}

bool Engine::HasScene(const std::string& name) const { return scenes_.count(name) > 0; }

void Engine::LoadScene(const std::string& name) {
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been registered");
        return;
    }
    // Just a request: the last one made before the end of the frame wins.
    pendingScene_ = name;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    op->sceneName = name;
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been registered");
        // An unknown scene gives an operation that is already done, with progress still 0, so a
        // caller waiting on isDone does not hang.
        op->isDone = true;
        return op;
    }
    asyncOp_ = op;
    asyncStarted_ = Time::unscaledTime;
    return op;
}

void Engine::UnloadSceneObjects() {
    for (auto& go : objects_)
        if (!RootOf(go.get())->persistent_) MarkDestroyed(go.get());
    DestroyPending();
}

// Frees the old scene's objects before it returns, so it must not be called from a component's
// callback.
void Engine::SwitchSceneNow(const std::string& name) {
    pendingScene_ = name;
    ApplySceneSwitch();
}

void Engine::ApplySceneSwitch() {
    if (pendingScene_.empty()) return;
    std::string name;
    // Emptied before the builder runs, so a LoadScene made while building is kept for the next
    // switch.
    name.swap(pendingScene_);
    auto it = scenes_.find(name);
    if (it == scenes_.end()) return;
    // The old objects go before activeScene_ changes, so their OnDestroy still sees the old
    // scene's name.
    UnloadSceneObjects();
    activeScene_ = name;
    if (Trace::Active()) Trace::Emit("scene", {{"name", name}});
    it->second(*this);
    // Matched by name, so a plain LoadScene of the same scene completes the operation as well.
    if (asyncOp_ && asyncOp_->sceneName == name) {
        asyncOp_->progress = 1;
        asyncOp_->isDone = true;
        asyncOp_.reset();
    }
}

// Holders are told apart by address, and holding twice counts once. If an ad and the unfocused
// window both hold, releasing one keeps the game held; onGameHeld fires for the first hold and the
// last release.
void Engine::HoldGame(const void* holder, bool hold) {
    const bool was = gameHeld();
    auto it = std::find(holders_.begin(), holders_.end(), holder);
    if (hold && it == holders_.end()) holders_.push_back(holder);
    if (!hold && it != holders_.end()) holders_.erase(it);
    if (was == gameHeld()) return;
    if (Trace::Active()) Trace::Emit("hold", {{"held", gameHeld()}});
    if (onGameHeld) onGameHeld(gameHeld());
}

void HoldsGame::OnEnable() {
    if (Engine::HasCurrent()) Engine::Current().HoldGame(this, true);
}

void HoldsGame::OnDisable() {
    if (Engine::HasCurrent()) Engine::Current().HoldGame(this, false);
}

// Releasing again after OnDisable does nothing, since HoldGame ignores a holder it does not know.
void HoldsGame::OnDestroy() {
    if (Engine::HasCurrent()) Engine::Current().HoldGame(this, false);
}

// Goes by index because a callback may wake components; those join the end of the list and are
// called too.
void Engine::SetApplicationPaused(bool paused) {
    for (size_t i = 0; i < liveComponents_.size(); ++i)
        if (!liveComponents_[i]->destroyed_) liveComponents_[i]->OnApplicationPause(paused);
}

}  // namespace tb
