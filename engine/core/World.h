#pragma once
// The world owns every scene object, the clock, input and the engine's systems (tweens,
// physics, the interface...), and runs the frame:
//   1 input sampled, 2 Start pass, 3 fixed steps (FixedUpdate, physics, contacts), 4 Update,
//   5 named calls and routines, 6 tweens (a system), 7 LateUpdate, 8 deferred destruction, 9 draw.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Clock.h"
#include "engine/core/Input.h"
#include "engine/core/SceneObject.h"
#include "engine/core/WorldIndex.h"

namespace engine {

class Blueprint;

// A facility that takes part in the frame (physics, splines, the renderer...). Created on
// first use through World::System<T>().
class WorldSystem {
  public:
    virtual ~WorldSystem() = default;
    virtual void FixedStep(float /*dt*/) {}  // after FixedUpdate, once per fixed step
    virtual void AfterUpdate() {}            // after Update, before routines
    virtual void AfterRoutines() {}          // after named calls and routines, before LateUpdate
    virtual void Draw() {}
    virtual void OnObjectDestroyed(SceneObject&) {}
};

// 32 named layers; names are settings (content may rename them).
class Layers {
  public:
    static constexpr int kCount = 32;
    static int NameToLayer(std::string_view name);  // -1 when unknown
    static std::string LayerToName(int layer);
    static void SetName(int layer, std::string name);
    static uint32_t Mask(std::initializer_list<std::string_view> names);
    static void Reset();
};

class World {
    friend class SceneObject;

  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world whose frame is running (or the latest one made); static game helpers use it.
    static World& Current();
    static World* CurrentOrNull();
    void MakeCurrent();

    Clock& GetClock() { return clock_; }
    const Clock& GetClock() const { return clock_; }
    Input& GetInput() { return input_; }

    template <class T>
    T& System() {
        auto it = systems_.find(std::type_index(typeid(T)));
        if (it == systems_.end()) {
            auto sys = std::make_unique<T>(*this);
            T& ref = *sys;
            systemOrder_.push_back(&ref);
            systems_.emplace(std::type_index(typeid(T)), std::move(sys));
            return ref;
        }
        return static_cast<T&>(*it->second);
    }
    template <class T>
    T* FindSystem() {
        auto it = systems_.find(std::type_index(typeid(T)));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Objects.
    SceneObject& CreateObject(std::string name, SceneNode* parent = nullptr);
    // Builds a blueprint's objects (a Template's); its components come alive before this
    // returns when the new root is active. Returns nullptr when the template is empty or broken.
    // Copies of live objects: engine::Clone (engine/data/Template.h).
    SceneObject* Instantiate(const Blueprint& blueprint, SceneNode* parent = nullptr);
    SceneObject* Instantiate(const Blueprint& blueprint, const Vec3& position, const Quat& rotation,
                             SceneNode* parent = nullptr);

    // Deferred to the end of the frame (or after `delay` seconds of game time).
    void Destroy(SceneObject& object, double delay = 0);
    void Destroy(Component& component);
    // Destroys at once; for scene replacement and teardown, not for use mid-frame.
    void DestroyImmediate(SceneObject& object);

    // Finding.
    SceneObject* FindWithTag(std::string_view tag) const;  // active objects only
    std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
    SceneObject* FindByName(std::string_view name, bool includeInactive = false) const;
    // In creation order, an object's components in their order; inactive objects' only when asked.
    template <class T>
    T* FindComponent(bool includeInactive = false) const {
        T* found = nullptr;
        index_.ForEachComponent(ComponentTypes::Id<T>(), &ComponentTypes::Is<T>, [&](Component* c) {
            if (!Listed(*c, includeInactive)) return true;
            found = SceneObject::As<T>(*c);
            return false;
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        index_.ForEachComponent(ComponentTypes::Id<T>(), &ComponentTypes::Is<T>, [&](Component* c) {
            if (Listed(*c, includeInactive)) out.push_back(SceneObject::As<T>(*c));
            return true;
        });
        return out;
    }
    std::vector<SceneObject*> Roots() const;
    size_t ObjectCount() const { return objects_.size(); }
    // Routines started and not yet finished or stopped (a soak checks none are left behind).
    size_t RoutineCount() const;

    // The frame.
    void Step(float realDeltaTime);
    void StepFrames(int frames, float realDeltaTime = 1.0f / 60.0f);
    // Steps whole frames until `seconds` of real time have passed.
    void StepSeconds(double seconds, float realDeltaTime = 1.0f / 60.0f);

    // Scenes: the scene loader replaces the active scene through these.
    void DestroySceneObjects();  // every object that does not survive scene loads
    void BeginScene(std::string name, int buildIndex);
    const std::string& ActiveSceneName() const { return sceneName_; }
    int ActiveSceneBuildIndex() const { return sceneBuildIndex_; }

    // Real time the stages of the last Step took (for a developer's view of the frame).
    struct StageTime {
        const char* name;
        double milliseconds;
    };
    static constexpr int kStageCount = 7;
    const std::array<StageTime, kStageCount>& LastStageTimes() const { return stageTimes_; }
    // Off until someone looks: eight clock reads would be most of an idle frame.
    void TimeStages(bool on) { timeStages_ = on; }

    // Routine and named-call plumbing used by Behaviour.
    RoutineId StartRoutine(Behaviour& owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Behaviour& owner);
    bool IsRoutineRunning(RoutineId id) const;
    void ScheduleInvoke(Behaviour& owner, std::string_view name, double delay, double rate);
    void CancelInvoke(const Behaviour& owner, std::string_view name);  // empty name: all
    bool IsInvoking(const Behaviour& owner, std::string_view name) const;

    // While held, new objects and components wait; releasing brings the given root alive
    // (Awake, OnEnable) in one go. The data loader builds templates this way.
    void HoldActivation();
    void ReleaseActivation(SceneObject* root);

    // Lifecycle plumbing used by SceneObject / Component.
    void OnComponentAttached(Component& component);
    void RefreshActivation(SceneObject& root);
    void RefreshComponent(Component& component);

  private:
    // Whether a listed component is one a walk of the world would find.
    static bool Listed(const Component& c, bool includeInactive) {
        const SceneObject& o = c.Object();
        return !c.IsDestroyed() && !o.IsDestroyed() && (includeInactive || o.ActiveInHierarchy());
    }

    struct RunningRoutine {
        RoutineId id;
        Handle owner;
        Routine::HandleType handle;
        double deadline = 0;
        int64_t frame = 0;
        bool running = false;
        bool stopRequested = false;
    };
    struct PendingInvoke {
        Handle owner;
        std::string name;
        double at = 0;
        double rate = -1;  // < 0: once
        bool cancelled = false;
    };
    struct DelayedDestroy {
        Handle object;
        double at = 0;
    };

    void StartPass();
    void RunFixedSteps();
    void ResumeRoutines();
    void RunInvokes();
    void ArmWait(RunningRoutine& r);
    bool WaitElapsed(RunningRoutine& r) const;
    void FlushDestroyed();
    void Activate(Component& c);
    void Deactivate(Component& c);
    void DestroyNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    void RemoveDeadEntries();

    Clock clock_;
    Input input_;
    std::unordered_map<std::type_index, std::unique_ptr<WorldSystem>> systems_;
    std::vector<WorldSystem*> systemOrder_;

    std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order
    WorldIndex index_;                                   // objects_ by tag, their components by class
    uint64_t nextSerial_ = 1;
    // Behaviours whose class defines the callback, in creation order, each with the call that
    // reaches its class's function: the frame reads the entry and the behaviour, nothing else.
    struct FrameEntry {
        Behaviour* behaviour;
        FrameCall call;
    };
    void RunFrameList(const std::vector<FrameEntry>& list);
    std::vector<FrameEntry> fixedUpdates_;
    std::vector<FrameEntry> updates_;
    std::vector<FrameEntry> lateUpdates_;
    bool somethingDied_ = false;  // a component or object was destroyed since the last removal
    std::vector<Component*> startQueue_;
    std::vector<SceneObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<DelayedDestroy> delayedDestroy_;
    std::vector<std::unique_ptr<Component>> graveyard_;
    std::vector<RunningRoutine> routines_;
    std::vector<PendingInvoke> invokes_;
    uint64_t nextSequence_ = 1;
    uint64_t nextRoutineId_ = 1;
    std::string sceneName_;
    int sceneBuildIndex_ = -1;
    std::array<StageTime, kStageCount> stageTimes_{{{"input, start", 0},
                                                    {"fixed, physics", 0},
                                                    {"update", 0},
                                                    {"calls, routines", 0},
                                                    {"late update", 0},
                                                    {"destroy", 0},
                                                    {"systems draw", 0}}};
    bool inFrame_ = false;
    bool timeStages_ = false;
    int activationHold_ = 0;
    int runningDepth_ = 0;
};

}  // namespace engine
