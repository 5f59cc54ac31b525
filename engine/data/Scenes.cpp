/*
 * Lists scenes by build index and makes one active, either at once or after a background read. For
 * a background load, Work reads and parses the file into a LoadJob; AfterUpdate polls the queued
 * jobs on the main thread, turns each parsed document into a SceneData and activates the one at
 * the front when allowed. Every route ends in Activate, which clears the old scene objects first,
 * so reading and checking must succeed before it is called. Job and thread share state through the
 * LoadJob's atomics, while callers see only the AsyncLoad, which the main thread updates.
 */
#include "engine/data/Scenes.h"

#include "engine/services/Platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/data/DataInternal.h"
#include "engine/physics/Physics.h"

namespace engine {

using detail::Json;

namespace detail {

// The worker holds a raw pointer to its job, so the job must stay at one address and outlive the
// thread; the queue therefore stores jobs by unique_ptr.
struct LoadJob {
    std::shared_ptr<AsyncLoad> op;
    std::string fileName;
    std::filesystem::path file;
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<float> progress{0};
    // Copied from op->priority at each poll, so the worker never reads the AsyncLoad, whose fields
    // are not atomic.
    std::atomic<int> priority{static_cast<int>(ThreadPriority::Normal)};
    // Written by the worker before `finished`, read by the main thread after it.
    bool ok = false;
    std::string fault;
    Json document;
    // Main thread.
    int polls = 0;
    std::shared_ptr<SceneData> scene;
    bool joined = false;
};

}  // namespace detail

namespace {

// Nice values relative to the thread's starting one; raising above it usually needs
// privileges, and a refusal (EPERM) just leaves the thread where it is.
int NiceOffset(ThreadPriority p) {
    switch (p) {
        case ThreadPriority::Low:
            return 10;
        case ThreadPriority::BelowNormal:
            return 5;
        case ThreadPriority::Normal:
            return 0;
        case ThreadPriority::High:
            return -5;
    }
    return 0;
}

class ThreadNice {
  public:
    ThreadNice() : tid_(gettid()) {
        // getpriority can return -1 as a real nice value, so only errno, cleared beforehand, tells
        // an error from a result.
        errno = 0;
        const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(tid_));
        base_ = errno == 0 ? n : 0;
    }
    void Apply(ThreadPriority p) {
        // The offset counts from the thread's starting value and stays in the nice range: from a
        // base of 15, Low asks for 25 and gets 19.
        const int want = std::clamp(base_ + NiceOffset(p), -20, 19);
        if (want == applied_) return;
        applied_ = want;
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), want);  // EPERM is fine
    }

  private:
    pid_t tid_;
    int base_ = 0;
    // Lies outside the clamped range, so the first Apply never matches it and always makes the
    // call.
    int applied_ = 1000;
};

void Work(detail::LoadJob* job) {
    ThreadNice nice;
    nice.Apply(static_cast<ThreadPriority>(job->priority.load()));
    std::string text, why;
    if (!ReadLimitedFile(job->file, text, why)) {
        job->fault = job->fileName + ": " + why;
        // The release store publishes the fault written above it; nothing in the job's results may
        // be written after this.
        job->finished.store(true, std::memory_order_release);
        return;
    }
    job->progress.store(0.3f);
    // Picks up a priority changed during the read. This is the last look at it, so a later change
    // does not affect the parse.
    nice.Apply(static_cast<ThreadPriority>(job->priority.load()));
    std::string fault;
    if (detail::ParseJson(text, job->document, fault)) {
        job->ok = true;
    } else {
        job->fault = job->fileName + ": " + fault;
    }
    job->progress.store(0.8f);
    job->finished.store(true, std::memory_order_release);
}

// Frames a background read takes on the virtual clock (the thread usually needs less).
constexpr int kVirtualLoadFrames = 3;

// A scene is read on a thread of its own. The browser build has none (threads there need the
// host to send cross-origin isolation headers): it reads the scene at the load's first poll.
#if defined(__EMSCRIPTEN__)
constexpr bool kReadOnThread = false;
#else
constexpr bool kReadOnThread = true;
#endif
}  // namespace

Scenes::Scenes(World& world) : world_(world) {}

Scenes::~Scenes() {
    // Destroying a joinable std::thread terminates the program, and the workers still use their
    // jobs, so each is waited for before jobs_ goes away.
    for (auto& job : jobs_)
        if (job->thread.joinable()) job->thread.join();
}

bool Scenes::ReadBuildList() {
    if (buildListRead_) return !buildList_.empty();
    // Set before the read, so a missing or broken list is reported once and then stays empty
    // instead of being read again on every call.
    buildListRead_ = true;
    std::string text, fault;
    if (!Resources::ReadText("scenes", text, fault)) {
        Log::Error(fault);
        return false;
    }
    Json j;
    if (!detail::ParseJson(text, j, fault)) {
        Log::Error("scenes.json: " + fault);
        return false;
    }
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array() || j.size() != 1) {
        Log::Error("scenes.json: expected {\"scenes\": [\"Scenes/Name\", ...]}");
        return false;
    }
    // Entries gather in a local list, so one bad path leaves buildList_ empty rather than partly
    // filled, which would shift build indices.
    std::vector<std::string> list;
    for (size_t i = 0; i < j["scenes"].size(); ++i) {
        const Json& s = j["scenes"][i];
        if (!s.is_string() || !Resources::CheckPath(s.get<std::string>(), fault)) {
            Log::Error(detail::Message("scenes.json", "/scenes/" + std::to_string(i),
                                       s.is_string() ? fault : "expected a scene path"));
            return false;
        }
        list.push_back(s.get<std::string>());
    }
    buildList_ = std::move(list);
    return true;
}

int Scenes::SceneCount() {
    ReadBuildList();
    return static_cast<int>(buildList_.size());
}

std::string Scenes::ScenePath(int buildIndex) {
    ReadBuildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) return {};
    return buildList_[buildIndex];
}

int Scenes::BuildIndexOf(std::string_view pathOrName) {
    ReadBuildList();
    for (size_t i = 0; i < buildList_.size(); ++i) {
        const std::string& p = buildList_[i];
        // "Scenes/Game" has its last slash at 6, so the stem starts at 7 and is "Game". When two
        // entries share a stem, the lowest index wins.
        const std::string_view stem =
            std::string_view(p).substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
        if (p == pathOrName || stem == pathOrName) return static_cast<int>(i);
    }
    return -1;
}

const nlohmann::json& Scenes::ActiveSceneSettings() const {
    return active_ ? active_->Settings() : detail::EmptyObject();
}

bool Scenes::LoadScene(int buildIndex) {
    const std::string path = ScenePath(buildIndex);
    if (path.empty()) {
        Log::Error("no scene with build index " + std::to_string(buildIndex) + " (scenes.json lists " +
                   std::to_string(buildList_.size()) + ")");
        return false;
    }
    std::string text, fault;
    if (!Resources::ReadText(path, text, fault)) {
        Log::Error(fault);
        return false;
    }
    auto scene = SceneData::FromText(text, Resources::FileName(path));
    if (!scene) return false;
    Activate(*scene, buildIndex);
    active_ = std::move(scene);
    return true;
}

bool Scenes::LoadScene(std::shared_ptr<const SceneData> scene, int buildIndex) {
    if (!scene) return false;
    Activate(*scene, buildIndex);
    active_ = std::move(scene);
    return true;
}

void Scenes::Activate(const SceneData& scene, int buildIndex) {
    world_.DestroySceneObjects();
    // Settings are applied before any object is built. One the scene leaves out is not touched
    // here.
    const Json& settings = scene.Settings();
    if (auto it = settings.find("layers"); it != settings.end())
        for (auto l = it->begin(); l != it->end(); ++l)
            Layers::SetName(std::stoi(l.key()), l->get<std::string>());
    if (auto it = settings.find("fixedDeltaTime"); it != settings.end())
        world_.GetClock().fixedDeltaTime = static_cast<float>(it->get<double>());
    if (auto it = settings.find("qualityLevels"); it != settings.end())
        QualitySettings::SetNames(it->get<std::vector<std::string>>());
    if (auto it = settings.find("gravity"); it != settings.end())
        world_.System<PhysicsWorld>().SetGravity(
            Vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()));
    // The new scene is active while its objects wake, so Awake sees its name and index.
    world_.BeginScene(scene.Name(), buildIndex);
    const detail::ObjectTree& tree = scene.Tree();
    // Activation is held while the whole tree is built, so no object wakes before the others
    // exist. Both exits below must release it.
    world_.HoldActivation();
    std::vector<SceneObject*> created = detail::BuildObjects(tree, world_, nullptr);
    if (created.empty()) {
        world_.ReleaseActivation(nullptr);
        return;
    }
    // tree.roots holds indices into created. The first root goes through the release; the others
    // are refreshed one by one in tree order.
    world_.ReleaseActivation(created[tree.roots[0]]);
    for (size_t i = 1; i < tree.roots.size(); ++i) {
        SceneObject* root = created[tree.roots[i]];
        // Code run by an earlier root's waking may have destroyed this one.
        if (!root->IsDestroyed()) world_.RefreshActivation(*root);
    }
}

std::shared_ptr<AsyncLoad> Scenes::LoadSceneAsync(int buildIndex) {
    return LoadSceneAsync(buildIndex, backgroundPriority_);
}

void Scenes::SetBackgroundLoadingPriority(ThreadPriority priority) {
    backgroundPriority_ = priority;
    // Overrides a priority given to LoadSceneAsync for loads still queued.
    for (auto& job : jobs_)
        if (job->op) job->op->priority = priority;  // handed to the thread at the next poll
}

std::shared_ptr<AsyncLoad> Scenes::LoadSceneAsync(int buildIndex, ThreadPriority priority) {
    auto op = std::make_shared<AsyncLoad>();
    op->buildIndex = buildIndex;
    op->priority = priority;
    op->scenePath = ScenePath(buildIndex);
    // A load that cannot start returns an operation already done and failed, and never enters the
    // queue.
    auto fail = [&](std::string fault) {
        Log::Error(fault);
        op->failed = true;
        op->error = std::move(fault);
        op->isDone = true;
        return op;
    };
    if (op->scenePath.empty())
        return fail("no scene with build index " + std::to_string(buildIndex) + " (scenes.json lists " +
                    std::to_string(buildList_.size()) + ")");
    auto job = std::make_unique<detail::LoadJob>();
    std::string fault;
    if (!Resources::ResolvePath(op->scenePath, job->file, fault)) return fail(fault);
    job->op = op;
    job->fileName = Resources::FileName(op->scenePath);
    job->priority.store(static_cast<int>(priority));
    // Started only after file, fileName and priority are set, since Work reads them straight away.
    if constexpr (kReadOnThread) job->thread = std::thread(Work, job.get());
    jobs_.push_back(std::move(job));
    return op;
}

void Scenes::Poll(detail::LoadJob& job) {
    AsyncLoad& op = *job.op;
    job.priority.store(static_cast<int>(op.priority));
    if (job.joined) return;
    if (!kReadOnThread && !job.finished.load()) Work(&job);
    if (world_.GetClock().wallClock) {
        if (!job.finished.load(std::memory_order_acquire)) {
            // Capped at 0.8 because the scene is still to be built from the document on this
            // thread, which brings it to 0.9.
            op.progress = std::min(job.progress.load(), 0.8f);
            return;
        }
    } else if (++job.polls < kVirtualLoadFrames) {
        // The virtual clock: the read takes the same frames however the thread is scheduled,
        // and its progress shows those frames, not the thread's.
        op.progress = 0.8f * static_cast<float>(job.polls) / static_cast<float>(kVirtualLoadFrames);
        return;
    }
    // Done on the wall clock; on the virtual clock, waited for when its frames are up.
    if (job.thread.joinable()) job.thread.join();
    job.joined = true;
    if (job.ok) job.scene = SceneData::FromJson(std::move(job.document), job.fileName);
    if (!job.scene) {
        if (job.ok) job.fault = job.fileName + ": broken scene (see the message above)";
        // Only read and parse faults are logged here; a document refused by FromJson just gets an
        // error pointing to the earlier message.
        if (!job.ok) Log::Error(job.fault);
        op.failed = true;
        op.error = job.fault;
        op.isDone = true;
        return;
    }
    op.progress = 0.9f;
}

void Scenes::AfterUpdate() {
    for (auto& job : jobs_)
        Poll(*job);
    // Failed loads drop out; the first finished one whose activation is allowed goes live.
    jobs_.erase(
        std::remove_if(jobs_.begin(), jobs_.end(),
                       [](const std::unique_ptr<detail::LoadJob>& j) { return j->joined && !j->scene; }),
        jobs_.end());
    if (jobs_.empty()) return;
    // Only the front job is considered, so a load held by allowSceneActivation also holds those
    // behind it, and at most one scene goes live per call.
    detail::LoadJob& first = *jobs_.front();
    if (!first.scene || !first.op->allowSceneActivation) return;
    // Taken out of the queue before Activate, so code waking in the new scene no longer counts
    // this load in IsLoading and can queue another.
    std::unique_ptr<detail::LoadJob> job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    Activate(*job->scene, job->op->buildIndex);
    active_ = job->scene;
    job->op->progress = 1.0f;
    // Set last, once the scene is active, so isDone without failed means the swap is complete.
    job->op->isDone = true;
}

}  // namespace engine
