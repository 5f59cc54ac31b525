#pragma once
// The inspector over the window (Dear ImGui): the scene's hierarchy; the chosen object's node
// and components, each component's fields drawn from its own field list (the one that loads and
// writes it, so the two cannot drift) and edited live; pause, one step at a time and a time
// scale; how long the engine's stages took last frame. Desktop window only: the browser build
// leaves Inspector.cpp and Dear ImGui out (the seam is in Window.cpp), so what the session asks
// of it is inline here.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Handle.h"

struct SDL_Window;
union SDL_Event;

namespace engine {
class Component;
class SceneObject;
class World;
}  // namespace engine

namespace app {

class Inspector {
  public:
    // Null (with `error` set) when Dear ImGui cannot draw on this context.
    static std::unique_ptr<Inspector> Create(SDL_Window* window, void* glContext, std::string& error);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    bool Shown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }
    // Chooses the first object of that name once there is one.
    void Select(std::string name) { wanted_ = std::move(name); }
    // True when the inspector takes the event (its key, or the pointer or keys over its panels),
    // so the game does not see it.
    bool HandleEvent(const SDL_Event& event);
    // Draws the panels over the frame just drawn.
    void Draw(engine::World& world);

    // Asked from the panels: the session steps only when not paused, or once per step asked.
    bool Paused() const { return paused_; }
    bool TakeStep() {
        if (steps_ <= 0) return false;
        --steps_;
        return true;
    }
    float TimeScale() const { return timeScale_; }
    // Real milliseconds the last step and the last draw took.
    void SetFrameTimes(double stepMs, double drawMs) {
        stepMs_ = stepMs;
        drawMs_ = drawMs;
    }

  private:
    Inspector() = default;
    void DrawHierarchy(engine::World& world);
    void DrawNode(engine::SceneObject& object);
    void DrawObject();
    void DrawTime(engine::World& world);

    bool shown_ = false;
    bool paused_ = false;
    int steps_ = 0;
    float timeScale_ = 1;
    double stepMs_ = 0, drawMs_ = 0;
    // Where the panels were drawn last, in window points.
    void NotePanel();
    bool OverPanel(int x, int y) const;
    struct Panel {
        float x0, y0, x1, y1;
    };
    std::vector<Panel> panels_;
    bool mouseHeld_ = false;  // a press the inspector took, until its release

    void Choose(engine::SceneObject* object);
    void DrawWriteBack(engine::SceneObject& object);

    engine::Ref<engine::SceneObject> selected_;
    std::string wanted_;
    // The chosen object's edited fields, to be written back to its files.
    struct Edited {
        engine::Ref<engine::Component> component;
        std::string field;
    };
    std::vector<Edited> edited_;
    std::string writeMessage_;
};

}  // namespace app
