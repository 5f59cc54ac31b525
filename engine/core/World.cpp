#include "engine/core/World.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/services/Log.h"
#include "engine/tween/Tween.h"

namespace engine {

namespace {
World* gCurrent = nullptr;
// Every world alive, oldest first: when the current one goes, the newest survivor takes over.
std::vector<World*>& LiveWorlds() {
    static std::vector<World*> worlds;
    return worlds;
}
// Accumulated float frame times drift a little, more the longer the clock has run; a wait
// that is due within this much is due.
double Tolerance(double deadline) {
    return std::max(1e-6, 1e-7 * std::abs(deadline));
}
constexpr int kMaxFixedStepsPerFrame = 8;

std::array<std::string, Layers::kCount> DefaultLayerNames() {
    std::array<std::string, Layers::kCount> n;
    n[0] = "Default";
    n[1] = "IgnoreRaycast";
    n[2] = "UI";
    n[3] = "Player";
    n[4] = "Enemy";
    n[5] = "Ground";
    n[6] = "Multiplier";
    n[7] = "Projectile";
    return n;
}

std::array<std::string, Layers::kCount>& LayerNames() {
    static std::array<std::string, Layers::kCount> names = DefaultLayerNames();
    return names;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
    const auto& names = LayerNames();
    for (int i = 0; i < kCount; ++i)
        if (!names[i].empty() && names[i] == name) return i;
    return -1;
}
std::string Layers::LayerToName(int layer) {
    return layer >= 0 && layer < kCount ? LayerNames()[layer] : std::string();
}
void Layers::SetName(int layer, std::string name) {
    if (layer >= 0 && layer < kCount) LayerNames()[layer] = std::move(name);
}
uint32_t Layers::Mask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        if (l >= 0) mask |= 1u << l;
    }
    return mask;
}
void Layers::Reset() {
    LayerNames() = DefaultLayerNames();
}

World::World() : tweens_(std::make_unique<TweenManager>()) {
    LiveWorlds().push_back(this);
    gCurrent = this;
}

World::~World() {
    // Tear down children before parents so no callback sees a half-deleted parent.
    inFrame_ = false;
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    std::vector<SceneObject*> roots = Roots();
    for (SceneObject* root : roots)
        if (!root->destroyed_) DestroyNow(*root);
    objects_.clear();
    systems_.clear();
    auto& live = LiveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (gCurrent == this) gCurrent = live.empty() ? nullptr : live.back();
}

World& World::Current() {
    return *gCurrent;
}
World* World::CurrentOrNull() {
    return gCurrent;
}
void World::MakeCurrent() {
    gCurrent = this;
}

SceneObject& World::CreateObject(std::string name, SceneNode* parent) {
    objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    SceneObject& o = *objects_.back();
    if (parent && (parent->Object().dying_ || parent->Object().destroyed_)) {
        Log::Warning("\"" + o.name_ + "\" created at the root: its parent \"" + parent->Object().name_ +
                     "\" is being destroyed");
        parent = nullptr;
    }
    if (parent) {
        o.node_.parent_ = parent;
        parent->children_.push_back(&o.node_);
    }
    RefreshActivation(o);
    return o;
}

void World::Destroy(SceneObject& object, double delay) {
    if (object.destroyed_) return;
    if (delay > 0) {
        delayedDestroy_.push_back({object.GetHandle(), clock_.time + delay});
        return;
    }
    if (object.pendingDestroy_) return;
    object.pendingDestroy_ = true;
    pendingDestroy_.push_back(&object);
}

void World::Destroy(Component& component) {
    if (component.destroyed_) return;
    pendingComponentDestroy_.push_back(&component);
}

void World::DestroyImmediate(SceneObject& object) {
    if (object.destroyed_) return;
    // The storage itself goes at the end of the next frame: a caller up the stack (an Awake,
    // an OnDisable) may still hold the object.
    DestroyNow(object);
}

SceneObject* World::FindWithTag(std::string_view tag) const {
    for (const auto& o : objects_)
        if (!o->destroyed_ && o->tag_ == tag && o->ActiveInHierarchy()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> World::FindAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (!o->destroyed_ && o->tag_ == tag && o->ActiveInHierarchy()) out.push_back(o.get());
    return out;
}

SceneObject* World::FindByName(std::string_view name, bool includeInactive) const {
    for (const auto& o : objects_)
        if (!o->destroyed_ && o->name_ == name && (includeInactive || o->ActiveInHierarchy())) return o.get();
    return nullptr;
}

std::vector<SceneObject*> World::Roots() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (!o->destroyed_ && !o->node_.parent_) out.push_back(o.get());
    return out;
}

// ---- lifecycle ----

void World::OnComponentAttached(Component& c) {
    c.sequence_ = nextSequence_++;
    if (auto* b = dynamic_cast<Behaviour*>(&c)) behaviours_.push_back(b);
    RefreshComponent(c);
}

void World::RefreshActivation(SceneObject& root) {
    if (activationHold_ > 0) return;
    // Snapshot first: callbacks may reshape the hierarchy.
    std::vector<Handle> order;
    std::vector<SceneNode*> stack{&root.node_};
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        order.push_back(n->Object().GetHandle());
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(*it);
    }
    for (Handle h : order) {
        auto* o = static_cast<SceneObject*>(HandleRegistry::Resolve(h));
        if (!o || o->destroyed_) continue;
        const bool want = o->ActiveInHierarchy();
        if (want == o->liveActive_) continue;
        o->liveActive_ = want;
        if (!want)
            for (const auto& c : o->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get())) StopRoutines(*b);
        // Index loop: a callback may add components to this object.
        for (size_t i = 0; i < o->components_.size(); ++i)
            RefreshComponent(*o->components_[i]);
    }
}

void World::RefreshComponent(Component& c) {
    if (activationHold_ > 0 || c.destroyed_ || !c.object_) return;
    SceneObject& o = *c.object_;
    const bool objectActive = o.liveActive_ && !o.destroyed_;
    if (objectActive && !c.awoken_) {
        c.awoken_ = true;
        c.Awake();
        if (c.destroyed_ || !o.liveActive_) return;
    }
    const bool want = o.liveActive_ && c.enabled_ && !c.destroyed_;
    if (want && !c.liveEnabled_) {
        c.liveEnabled_ = true;
        if (!c.started_ && dynamic_cast<Behaviour*>(&c)) startQueue_.push_back(&c);
        c.OnEnable();
    } else if (!want && c.liveEnabled_) {
        c.liveEnabled_ = false;
        c.OnDisable();
    }
}

void World::HoldActivation() {
    ++activationHold_;
}
void World::ReleaseActivation(SceneObject* root) {
    if (activationHold_ > 0) --activationHold_;
    if (activationHold_ == 0 && root) RefreshActivation(*root);
}

void World::StartPass() {
    while (!startQueue_.empty()) {
        std::vector<Component*> batch;
        batch.swap(startQueue_);
        std::sort(batch.begin(), batch.end(),
                  [](const Component* a, const Component* b) { return a->sequence_ < b->sequence_; });
        batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
        for (Component* c : batch) {
            // A component deleted meanwhile was removed from the queue; one deactivated is
            // queued again when it comes back.
            if (c->destroyed_ || c->started_ || !c->liveEnabled_) continue;
            c->started_ = true;
            static_cast<Behaviour*>(c)->Start();
        }
    }
}

// ---- the frame ----

void World::Step(float realDeltaTime) {
    MakeCurrent();
    inFrame_ = true;
    Clock& c = clock_;
    c.frameCount += 1;
    c.unscaledDeltaTime = realDeltaTime;
    c.realTime += realDeltaTime;
    c.deltaTime = std::min(realDeltaTime, c.maximumDeltaTime) * c.timeScale;
    c.time += c.deltaTime;
    c.smoothDeltaTime =
        c.frameCount == 1 ? c.deltaTime : c.smoothDeltaTime + (c.deltaTime - c.smoothDeltaTime) * 0.2f;

    input_.Sample(c.realTime);  // 1
    StartPass();                // 2
    RunFixedSteps();            // 3

    for (size_t i = 0; i < behaviours_.size(); ++i) {  // 4
        Behaviour* b = behaviours_[i];
        if (b && b->started_ && b->liveEnabled_) b->Update();
    }
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->AfterUpdate();

    RunInvokes();                                       // 5
    ResumeRoutines();                                   //
    tweens_->Update(c.deltaTime, c.unscaledDeltaTime);  // 6

    for (size_t i = 0; i < behaviours_.size(); ++i) {  // 7
        Behaviour* b = behaviours_[i];
        if (b && b->started_ && b->liveEnabled_) b->LateUpdate();
    }

    FlushDestroyed();  // 8
    inFrame_ = false;
    RemoveDeadEntries();
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->Draw();  // 9
}

void World::RunFixedSteps() {
    Clock& c = clock_;
    const float frameDelta = c.deltaTime;
    int steps = 0;
    while (c.fixedDeltaTime > 0 && c.fixedTime + c.fixedDeltaTime <= c.time + Tolerance(c.time)) {
        if (steps++ == kMaxFixedStepsPerFrame) {
            c.fixedTime = c.time;  // too far behind: drop the backlog rather than spiral
            break;
        }
        c.inFixedStep = true;
        c.deltaTime = c.fixedDeltaTime;
        for (size_t i = 0; i < behaviours_.size(); ++i) {
            Behaviour* b = behaviours_[i];
            if (b && b->started_ && b->liveEnabled_) b->FixedUpdate();
        }
        for (size_t i = 0; i < systemOrder_.size(); ++i)
            systemOrder_[i]->FixedStep(c.fixedDeltaTime);
        c.fixedTime += c.fixedDeltaTime;
        c.inFixedStep = false;
    }
    c.deltaTime = frameDelta;
}

void World::StepFrames(int frames, float realDeltaTime) {
    for (int i = 0; i < frames; ++i)
        Step(realDeltaTime);
}

void World::StepSeconds(double seconds, float realDeltaTime) {
    const auto frames = static_cast<int64_t>(std::llround(seconds / realDeltaTime));
    for (int64_t i = 0; i < frames; ++i)
        Step(realDeltaTime);
}

// ---- routines ----

RoutineId World::StartRoutine(Behaviour& owner, Routine routine) {
    Routine::HandleType h = routine.Release();
    if (!h) return {};
    if (!owner.object_ || !owner.object_->ActiveInHierarchy() || owner.destroyed_) {
        // Inactive objects cannot run routines.
        Log::Warning(std::string("routine not started: ") + owner.TypeName() + " on \"" +
                     (owner.object_ ? owner.object_->Name() : std::string()) + "\" is inactive");
        h.destroy();
        return {};
    }
    RoutineId id{nextRoutineId_++};
    routines_.push_back({id, owner.GetHandle(), h, 0, 0});
    const size_t index = routines_.size() - 1;
    runningDepth_++;
    routines_[index].running = true;
    h.resume();
    runningDepth_--;
    // The vector may have grown during resume.
    RunningRoutine& r = *std::find_if(routines_.begin(), routines_.end(),
                                      [&](const RunningRoutine& x) { return x.id == id; });
    r.running = false;
    if (h.done() || r.stopRequested) {
        h.destroy();
        r.handle = {};
    } else {
        ArmWait(r);
    }
    return id;
}

void World::ArmWait(RunningRoutine& r) {
    const WaitRequest& w = r.handle.promise().request;
    r.frame = clock_.frameCount;
    switch (w.kind) {
        case WaitKind::GameSeconds:
            r.deadline = clock_.time + w.amount;
            break;
        case WaitKind::RealSeconds:
            r.deadline = clock_.realTime + w.amount;
            break;
        default:
            r.deadline = 0;
    }
}

bool World::WaitElapsed(RunningRoutine& r) const {
    if (clock_.frameCount <= r.frame) return false;  // never resumed in the frame it waited
    const WaitRequest& w = r.handle.promise().request;
    switch (w.kind) {
        case WaitKind::GameSeconds:
            return clock_.time + Tolerance(r.deadline) >= r.deadline;
        case WaitKind::RealSeconds:
            return clock_.realTime + Tolerance(r.deadline) >= r.deadline;
        case WaitKind::Frames:
            return clock_.frameCount >= r.frame + static_cast<int64_t>(w.amount);
        case WaitKind::Until:
            return !w.condition || w.condition();
        case WaitKind::None:
            return true;
    }
    return true;
}

void World::ResumeRoutines() {
    const size_t count = routines_.size();
    for (size_t i = 0; i < count && i < routines_.size(); ++i) {
        if (!routines_[i].handle) continue;
        auto* owner = static_cast<Component*>(HandleRegistry::Resolve(routines_[i].owner));
        if (!owner || owner->destroyed_ || !owner->object_->liveActive_) {
            routines_[i].handle.destroy();
            routines_[i].handle = {};
            continue;
        }
        // Marked running before the check: a wait condition may stop this very routine (or
        // deactivate its object), which must not destroy the frame the condition lives in.
        Routine::HandleType h = routines_[i].handle;
        routines_[i].running = true;
        runningDepth_++;
        const bool elapsed = WaitElapsed(routines_[i]);
        if (elapsed && !routines_[i].stopRequested) h.resume();
        runningDepth_--;
        RunningRoutine& r = routines_[i];  // re-read: the check or the resume may grow the vector
        r.running = false;
        if (!elapsed && !r.stopRequested) continue;
        if (h.done() || r.stopRequested) {
            h.destroy();
            r.handle = {};
        } else {
            ArmWait(r);
        }
    }
    if (runningDepth_ == 0)
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                       [](const RunningRoutine& r) { return !r.handle; }),
                        routines_.end());
}

void World::StopRoutine(RoutineId id) {
    for (auto& r : routines_) {
        if (r.id != id || !r.handle) continue;
        if (r.running) {
            r.stopRequested = true;
        } else {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

void World::StopRoutines(const Behaviour& owner) {
    for (auto& r : routines_) {
        if (r.owner != owner.GetHandle() || !r.handle) continue;
        if (r.running) {
            r.stopRequested = true;
        } else {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

bool World::IsRoutineRunning(RoutineId id) const {
    for (const auto& r : routines_)
        if (r.id == id) return r.handle && !r.stopRequested;
    return false;
}

// ---- named calls ----

void World::ScheduleInvoke(Behaviour& owner, std::string_view name, double delay, double rate) {
    invokes_.push_back(
        {owner.GetHandle(), std::string(name), clock_.time + std::max(0.0, delay), rate, false});
}

void World::CancelInvoke(const Behaviour& owner, std::string_view name) {
    for (auto& inv : invokes_)
        if (inv.owner == owner.GetHandle() && (name.empty() || inv.name == name)) inv.cancelled = true;
}

bool World::IsInvoking(const Behaviour& owner, std::string_view name) const {
    for (const auto& inv : invokes_)
        if (!inv.cancelled && inv.owner == owner.GetHandle() && (name.empty() || inv.name == name))
            return true;
    return false;
}

void World::RunInvokes() {
    const size_t count = invokes_.size();
    for (size_t i = 0; i < count; ++i) {
        if (invokes_[i].cancelled || clock_.time + Tolerance(invokes_[i].at) < invokes_[i].at) continue;
        auto* owner = static_cast<Component*>(HandleRegistry::Resolve(invokes_[i].owner));
        if (!owner || owner->destroyed_) {
            invokes_[i].cancelled = true;
            continue;
        }
        // Repeats are rescheduled before the call so the call may cancel them.
        std::string name = invokes_[i].name;
        if (invokes_[i].rate > 0)
            invokes_[i].at += invokes_[i].rate;
        else
            invokes_[i].cancelled = true;
        auto* b = static_cast<Behaviour*>(owner);
        if (!b->CallByName(name)) {
            Log::Warning(std::string(b->TypeName()) + " has no named call \"" + name + "\"");
            for (auto& inv : invokes_)
                if (inv.owner == b->GetHandle() && inv.name == name) inv.cancelled = true;
        }
    }
    invokes_.erase(
        std::remove_if(invokes_.begin(), invokes_.end(), [](const PendingInvoke& p) { return p.cancelled; }),
        invokes_.end());
}

// ---- destruction ----

void World::FlushDestroyed() {
    for (auto& d : delayedDestroy_) {
        if (clock_.time + Tolerance(d.at) < d.at) continue;
        if (auto* o = static_cast<SceneObject*>(HandleRegistry::Resolve(d.object))) Destroy(*o);
        d.object = {};
    }
    delayedDestroy_.erase(std::remove_if(delayedDestroy_.begin(), delayedDestroy_.end(),
                                         [](const DelayedDestroy& d) { return !d.object; }),
                          delayedDestroy_.end());
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        std::vector<Component*> comps;
        comps.swap(pendingComponentDestroy_);
        for (Component* c : comps)
            if (!c->destroyed_) DestroyComponentNow(*c);
        std::vector<SceneObject*> objs;
        objs.swap(pendingDestroy_);
        for (SceneObject* o : objs)
            if (!o->destroyed_) DestroyNow(*o);
    }
}

void World::DestroyComponentNow(Component& c) {
    if (c.liveEnabled_) {
        c.liveEnabled_ = false;
        c.OnDisable();
    }
    c.destroyed_ = true;
    if (c.awoken_) c.OnDestroy();
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        StopRoutines(*b);
        CancelInvoke(*b, {});
    }
    startQueue_.erase(std::remove(startQueue_.begin(), startQueue_.end(), &c), startQueue_.end());
    SceneObject& o = *c.object_;
    HandleRegistry::Unregister(c.handle_);
    c.handle_ = {};
    auto it = std::find_if(o.components_.begin(), o.components_.end(),
                           [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
    if (it != o.components_.end()) {
        // Kept alive until the frame's dead entries are removed, in case a caller still holds it.
        graveyard_.push_back(std::move(*it));
        o.components_.erase(it);
    }
}

void World::DestroyNow(SceneObject& root) {
    // The subtree is collected parent-first; callbacks run parent first, then removal. Marked
    // dying first, so callbacks cannot hang new objects under it.
    std::vector<SceneObject*> subtree;
    std::vector<SceneNode*> stack{&root.node_};
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        subtree.push_back(&n->Object());
        n->Object().dying_ = true;
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(*it);
    }
    for (SceneObject* o : subtree) {
        if (o->destroyed_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.liveEnabled_) {
                c.liveEnabled_ = false;
                c.OnDisable();
            }
        }
    }
    for (SceneObject* o : subtree) {
        if (o->destroyed_) continue;
        o->destroyed_ = true;
        o->liveActive_ = false;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.destroyed_) continue;
            c.destroyed_ = true;
            if (c.awoken_) c.OnDestroy();
            if (auto* b = dynamic_cast<Behaviour*>(&c)) {
                StopRoutines(*b);
                CancelInvoke(*b, {});
            }
        }
        for (size_t i = 0; i < systemOrder_.size(); ++i)
            systemOrder_[i]->OnObjectDestroyed(*o);
    }
    for (SceneObject* o : subtree) {
        for (auto& c : o->components_) {
            auto* cp = c.get();
            startQueue_.erase(std::remove(startQueue_.begin(), startQueue_.end(), cp), startQueue_.end());
            pendingComponentDestroy_.erase(
                std::remove(pendingComponentDestroy_.begin(), pendingComponentDestroy_.end(), cp),
                pendingComponentDestroy_.end());
            HandleRegistry::Unregister(c->handle_);
            c->handle_ = {};
        }
        HandleRegistry::Unregister(o->handle_);
        o->handle_ = {};
        pendingDestroy_.erase(std::remove(pendingDestroy_.begin(), pendingDestroy_.end(), o),
                              pendingDestroy_.end());
    }
    // Unlink from surviving parents: the root's, and any a callback moved a member under.
    for (SceneObject* o : subtree) {
        SceneNode* parent = o->node_.parent_;
        if (parent && !parent->Object().destroyed_) {
            parent->RemoveChild(&o->node_);
            o->node_.parent_ = nullptr;
        }
    }
    // The storage is released when dead entries are removed, outside any pass.
}

void World::RemoveDeadEntries() {
    // Destroyed components stay allocated until here, so the flag is safe to read.
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(),
                                     [](const Behaviour* b) { return b->IsDestroyed(); }),
                      behaviours_.end());
    auto dead = std::stable_partition(objects_.begin(), objects_.end(),
                                      [](const std::unique_ptr<SceneObject>& o) { return !o->destroyed_; });
    objects_.erase(dead, objects_.end());
    graveyard_.clear();
}

// ---- scenes ----

void World::DestroySceneObjects() {
    for (SceneObject* root : Roots())
        if (!root->survivesSceneLoad_ && !root->destroyed_) DestroyNow(*root);
}

void World::BeginScene(std::string name, int buildIndex) {
    sceneName_ = std::move(name);
    sceneBuildIndex_ = buildIndex;
    clock_.sceneLoadTime = clock_.time;
}

}  // namespace engine
