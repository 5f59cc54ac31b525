#include "app/MainLoop.h"

#include <cstdlib>
#include <utility>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

namespace app {

namespace {

int Loop(const std::function<bool()>& frame, const std::function<int()>& finish) {
    while (frame()) {
    }
    return finish();
}

#if defined(__EMSCRIPTEN__)

struct Frames {
    std::function<bool()> frame;
    std::function<int()> finish;
    std::function<std::string()> status;
};

// The page counts the frames shown and keeps the outcome line so far (app/web/pre.js).
EM_JS(void, FrameShown, (const char* status), {
    Module.status = UTF8ToString(status);
    if (Module.frameShown) Module.frameShown();
});

void OneFrame(void* arg) {
    auto* frames = static_cast<Frames*>(arg);
    const bool more = frames->frame();
    FrameShown(frames->status().c_str());
    if (more) return;
    emscripten_cancel_main_loop();
    const int status = frames->finish();
    delete frames;
    std::exit(status);
}

#endif

}  // namespace

int RunFrames([[maybe_unused]] bool live, std::function<bool()> frame, std::function<int()> finish,
              [[maybe_unused]] std::function<std::string()> status) {
#if defined(__EMSCRIPTEN__)
    if (live) {
        // Called at the browser's own pace (0: at each animation frame); never returns.
        emscripten_set_main_loop_arg(
            OneFrame, new Frames{std::move(frame), std::move(finish), std::move(status)}, 0, 1);
    }
#endif
    return Loop(frame, finish);
}

}  // namespace app
