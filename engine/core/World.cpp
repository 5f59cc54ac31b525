/*
 * Runs the frame and brings objects and components to life. RefreshActivation and RefreshComponent
 * compare the wanted state with flags recording which callbacks have run, and set each flag before
 * its callback so that a nested refresh does not repeat it. Enabled behaviours queue for
 * StartPass, and the per-frame lists skip a behaviour until that pass has started it. Step fixes
 * the order of the stages, and callbacks may add objects, components or systems during them, so
 * the loops work on indexes, handles or swapped-out batches.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/Blueprint.h"
#include "engine/core/Log.h"
#include "engine/core/WorldInternal.h"

namespace engine {

using world_detail::Tolerance;

namespace {
World* gCurrent = nullptr;
// Every world alive, oldest first: when the current one goes, the newest survivor takes over.
std::vector<World*>& LiveWorlds() {
    static std::vector<World*> worlds;
    return worlds;
}
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

World::World() {
    LiveWorlds().push_back(this);
    gCurrent = this;
}

World::~World() {
    // Tear down children before parents so no callback sees a half-deleted parent.
    inFrame_ = false;
    // Routines go first: destroying a suspended coroutine runs the destructors of its locals,
    // which may still refer to live objects.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    // Roots() returns a copy, and destroyed_ is checked again in the loop because the callbacks of
    // one root may destroy a later one.
    std::vector<SceneObject*> roots = Roots();
    for (SceneObject* root : roots)
        if (!root->destroyed_) DestroyNow(*root);
    // The index holds plain pointers to the objects, so it is emptied before they go. Systems go
    // last and can still be found from object and component destructors.
    index_.Clear();
    objects_.clear();
    systems_.clear();
    auto& live = LiveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (gCurrent == this) gCurrent = live.empty() ? nullptr : live.back();
}

World& World::Current() {
    // Needs a world to exist; CurrentOrNull suits callers that cannot be sure of one.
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
    o.serial_ = nextSerial_++;
    index_.AddObject(o);
    if (parent && (parent->Object().dying_ || parent->Object().destroyed_)) {
        Log::Warning("\"" + o.name_ + "\" created at the root: its parent \"" + parent->Object().name_ +
                     "\" is being destroyed");
        parent = nullptr;
    }
    if (parent) {
        o.node_.parent_ = parent;
        parent->children_.push_back(&o.node_);
    }
    // The parent is linked by now, so an object made under an inactive parent stays dormant. There
    // are no components yet: this sets liveActive_, which decides whether components attached
    // later wake at once.
    RefreshActivation(o);
    return o;
}

SceneObject* World::Instantiate(const Blueprint& blueprint, SceneNode* parent) {
    return blueprint.Build(*this, parent, nullptr);
}

SceneObject* World::Instantiate(const Blueprint& blueprint, const Vec3& position, const Quat& rotation,
                                SceneNode* parent) {
    const Pose pose{position, rotation};
    return blueprint.Build(*this, parent, &pose);
}

SceneObject* World::FindWithTag(std::string_view tag) const {
    if (const WorldIndex::Objects* tagged = index_.Tagged(tag))
        for (SceneObject* o : *tagged)
            if (!o->destroyed_ && o->ActiveInHierarchy()) return o;
    return nullptr;
}

std::vector<SceneObject*> World::FindAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    if (const WorldIndex::Objects* tagged = index_.Tagged(tag))
        for (SceneObject* o : *tagged)
            if (!o->destroyed_ && o->ActiveInHierarchy()) out.push_back(o);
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
    // Numbers follow the order of attachment, and StartPass sorts by them.
    c.sequence_ = nextSequence_++;
    index_.AddComponent(c);
    // Listing comes before the refresh and does not depend on being enabled. A behaviour attached
    // during Update may land in the list being walked, where it is passed over until started.
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        const FrameCalls& calls = b->FrameCallTable();
        if (calls.mask & kFixedUpdateCallback) fixedUpdates_.push_back({b, calls.fixedUpdate});
        if (calls.mask & kUpdateCallback) updates_.push_back({b, calls.update});
        if (calls.mask & kLateUpdateCallback) lateUpdates_.push_back({b, calls.lateUpdate});
    }
    RefreshComponent(c);
}

void World::RefreshActivation(SceneObject& root) {
    if (activationHold_ > 0) return;
    // Snapshot first: callbacks may reshape the hierarchy.
    std::vector<Handle> order;
    // Children are pushed in reverse so that they pop in child order, parents first: a root with
    // children A and B, where A has a child A1, gives root, A, A1, B.
    std::vector<SceneNode*> stack{&root.node_};
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        order.push_back(n->Object().GetHandle());
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(*it);
    }
    for (Handle h : order) {
        // An earlier callback may have destroyed this object, hence handles instead of pointers.
        // Activity is also asked afresh here, since a callback may have switched it.
        auto* o = static_cast<SceneObject*>(HandleRegistry::Resolve(h));
        if (!o || o->destroyed_) continue;
        const bool want = o->ActiveInHierarchy();
        if (want == o->liveActive_) continue;
        o->liveActive_ = want;
        // Routines stop before the refresh below runs OnDisable.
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
    // Awake does not wait for enabled_: a disabled component on an active object still gets it,
    // once. Awake may destroy the component or deactivate the object, so both are checked again
    // afterwards.
    if (objectActive && !c.awoken_) {
        c.awoken_ = true;
        c.Awake();
        if (c.destroyed_ || !o.liveActive_) return;
    }
    const bool want = o.liveActive_ && c.enabled_ && !c.destroyed_;
    if (want && !c.liveEnabled_) {
        c.liveEnabled_ = true;
        // Switching off and on again before the first Start queues the behaviour twice; StartPass
        // drops the duplicate. Plain components are not queued, which is what permits the
        // static_cast there.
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
    // Holds nest: with two, the first release lowers the count to 1 and refreshes nothing, not
    // even the root it was given. The last release refreshes its own root and no other.
    if (activationHold_ > 0) --activationHold_;
    if (activationHold_ == 0 && root) RefreshActivation(*root);
}

void World::StartPass() {
    // Start may enable further behaviours. They enter the emptied queue and start in this same
    // pass, on the next turn of the loop.
    while (!startQueue_.empty()) {
        std::vector<Component*> batch;
        batch.swap(startQueue_);
        std::sort(batch.begin(), batch.end(),
                  [](const Component* a, const Component* b) { return a->sequence_ < b->sequence_; });
        // Equal pointers share a sequence number, so sorting has put duplicates side by side, as
        // std::unique needs.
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
    // Clamped first, then scaled: 0.5 s of real time with a maximum of 0.1 and a scale of 0.5
    // gives 0.05, while realTime still advances by 0.5.
    c.deltaTime = std::min(realDeltaTime, c.maximumDeltaTime) * c.timeScale;
    c.time += c.deltaTime;
    // Moves a fifth of the way to the new delta: from 0.016 with a delta of 0.026 it becomes
    // 0.018. The first frame has no past value and takes its delta whole.
    c.smoothDeltaTime =
        c.frameCount == 1 ? c.deltaTime : c.smoothDeltaTime + (c.deltaTime - c.smoothDeltaTime) * 0.2f;

    using StageClock = std::chrono::steady_clock;
    // Copied so that a callback calling TimeStages mid-frame cannot start measuring from an unset
    // mark.
    const bool timed = timeStages_;
    StageClock::time_point mark = timed ? StageClock::now() : StageClock::time_point{};
    auto stage = [&](int index) {
        if (!timed) return;
        const StageClock::time_point now = StageClock::now();
        stageTimes_[static_cast<size_t>(index)].milliseconds =
            std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    };

    input_.Sample(c.realTime);  // 1
    StartPass();                // 2
    stage(0);
    RunFixedSteps();  // 3
    stage(1);

    RunFrameList(updates_);  // 4
    // A callback may create a system on first use, which appends to systemOrder_; an index
    // survives that where an iterator would not.
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->AfterUpdate();
    stage(2);

    RunInvokes();      // 5
    ResumeRoutines();  //
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->AfterRoutines();  // 6
    stage(3);

    RunFrameList(lateUpdates_);  // 7
    stage(4);

    FlushDestroyed();  // 8
    inFrame_ = false;
    // Entries of dead behaviours leave the lists here, after the frame's last walk over them.
    RemoveDeadEntries();
    stage(5);
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->Draw();  // 9
    stage(6);
}

void World::RunFrameList(const std::vector<FrameEntry>& list) {
    // By index and by value: a callback may add behaviours, which moves the list. Those added
    // wait for the next start pass; those destroyed stay listed, marked, until the frame ends.
    // Ahead of the call, the behaviours further down and then their nodes are fetched, so the
    // misses of a long list overlap instead of coming one at a time.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i + 2 * kAhead < list.size()) __builtin_prefetch(list[i + 2 * kAhead].behaviour);
        // Reading node_ touches the behaviour itself, which was requested 16 entries earlier:
        // entry 32 is fetched at i = 0 and its node at i = 16.
        if (i + kAhead < list.size()) __builtin_prefetch(list[i + kAhead].behaviour->node_, 1);
        const FrameEntry e = list[i];
        if (e.behaviour->started_ && e.behaviour->liveEnabled_) e.call(*e.behaviour);
    }
}

void World::RunFixedSteps() {
    Clock& c = clock_;
    const float frameDelta = c.deltaTime;
    int steps = 0;
    // With steps of 0.02, a first frame of 0.05 runs two steps and leaves 0.01 for later frames.
    // The tolerance keeps rounding from putting off a step that is just due. A step length of zero
    // or less runs none.
    while (c.fixedDeltaTime > 0 && c.fixedTime + c.fixedDeltaTime <= c.time + Tolerance(c.time)) {
        // The count is compared before it is raised, so eight steps run and the ninth attempt
        // drops the backlog.
        if (steps++ == kMaxFixedStepsPerFrame) {
            c.fixedTime = c.time;  // too far behind: drop the backlog rather than spiral
            break;
        }
        c.inFixedStep = true;
        // FixedUpdate code reads deltaTime too, so it holds the step length during the steps and
        // gets the frame's value back after the loop.
        c.deltaTime = c.fixedDeltaTime;
        RunFrameList(fixedUpdates_);
        for (size_t i = 0; i < systemOrder_.size(); ++i)
            systemOrder_[i]->FixedStep(c.fixedDeltaTime);
        // Advanced after the callbacks, which therefore see the time at which their step begins.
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
    // Rounded, not truncated: 1.0f / 60.0f is slightly above a sixtieth, so one second divides to
    // just under 60 and truncation would lose a frame. realDeltaTime must not be zero.
    const auto frames = static_cast<int64_t>(std::llround(seconds / realDeltaTime));
    for (int64_t i = 0; i < frames; ++i)
        Step(realDeltaTime);
}

// ---- scenes ----

void World::BeginScene(std::string name, int buildIndex) {
    sceneName_ = std::move(name);
    sceneBuildIndex_ = buildIndex;
    // Game time runs on across scenes; this only marks where the new one began.
    clock_.sceneLoadTime = clock_.time;
}

}  // namespace engine
