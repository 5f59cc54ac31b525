// What does drawing a typical frame cost on Mesa's llvmpipe (no GPU)? The game scene with Level_3
// (road, traffic, police) played by the bot into the fight, drawn offscreen and waited for, at
// half and full reference size. Between the measured frames the game steps on (not measured), so
// the figure is the average over a run of frames with the tank and camera moving along the road.
// Wall-clock time: llvmpipe shades on its own threads. The baseline draws an empty world (a
// clear only) at the same size.

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/Bench.h"
#include "bench/GameBench.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/gfx/Gfx.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/core/GameManager.h"

namespace {

// An offscreen window with an OpenGL 3.3 core context of the asked size, for one benchmark.
class Surface {
  public:
    Surface(int width, int height) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL);
        if (!window_ || !(gl_ = SDL_GL_CreateContext(window_))) {
            error_ = SDL_GetError();
            return;
        }
        renderer_ = engine::gfx::Renderer::Create(error_);
    }
    ~Surface() {
        renderer_.reset();
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    engine::gfx::Renderer* renderer() { return renderer_.get(); }
    const std::string& error() const { return error_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    std::unique_ptr<engine::gfx::Renderer> renderer_;
    std::string error_;
};

void Draw(benchmark::State& state, bool withGame) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 16 / 9;
    bench::GameBench game(VELLICOR_CONTENT_DIR, width, height);
    Vellicor::GameManager::PlaySessionLevel(3);
    {
        Surface surface(width, height);
        engine::World world;
        Vellicor::bot::Bot bot;
        auto step = [&] {
            bot.Think(world, world.GetClock().realTime);
            world.Step(1.0f / 60.0f);
        };
        if (!surface.renderer()) {
            state.SkipWithError(("no OpenGL: " + surface.error()).c_str());
        } else if (withGame && !engine::Scenes::Of(world).LoadScene(0)) {
            state.SkipWithError("the game scene did not load");
        } else {
            // Eight seconds in: the first police cars are on the road, shots, wrecks, coins. The
            // last second is drawn as well, as the game draws every frame: llvmpipe takes a
            // dozen frames or so to reach its pace, and the figure is of a running game.
            for (int i = 0; i < 8 * 60; ++i) {
                if (withGame) step();
                if (i >= 7 * 60) {
                    surface.renderer()->Draw(world, width, height);
                    surface.renderer()->Finish();
                }
            }
            // What a frame holds, for the raw report (waited for, or the first measured frame
            // would wait for it too).
            surface.renderer()->Draw(world, width, height);
            surface.renderer()->Finish();
            const engine::gfx::FrameStats& stats = surface.renderer()->Stats();
            state.counters["draw_calls"] = stats.drawCalls;
            state.counters["mesh_instances"] = stats.meshInstances;
            for (auto _ : state) {
                state.PauseTiming();
                if (withGame) step();
                state.ResumeTiming();
                surface.renderer()->Draw(world, width, height);
                surface.renderer()->Finish();
            }
        }
    }
    Vellicor::GameManager::PlaySessionLevel(0);
    bench::PerUnit(state, 1);
    engine::Platform::Reset();
}

void BM_DrawFrame(benchmark::State& state) {
    Draw(state, true);
}
void BM_DrawEmpty(benchmark::State& state) {
    Draw(state, false);
}
BENCHMARK(BM_DrawFrame)->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawEmpty)->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
