#include "app/Window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Render.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"

namespace app {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    int logicalW = 0, logicalH = 0;
    int pulseFrames = 0;  // a haptic pulse shows as a brief frame flash

    ~Impl() {
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Vec2 ToLogical(int x, int y) const {
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        return {x * static_cast<float>(logicalW) / w, (h - y) * static_cast<float>(logicalH) / h};
    }
};

std::unique_ptr<Window> Window::Open(int width, int height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->logicalW = width;
    impl->logicalH = height;
    // A real display gets a window that fits on it; offscreen renders at full size.
    float fit = 1.0f;
    SDL_Rect usable{0, 0, width, height};
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((!driver || std::string(driver) != "offscreen") && SDL_GetDisplayUsableBounds(0, &usable) == 0)
        fit = std::min({1.0f, 0.9f * usable.w / width, 0.9f * usable.h / height});
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    impl->window = SDL_CreateWindow("Vellicor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(1, static_cast<int>(width * fit)),
                                    std::max(1, static_cast<int>(height * fit)), SDL_WINDOW_OPENGL);
    if (!impl->window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    impl->gl = SDL_GL_CreateContext(impl->window);
    if (!impl->gl) {
        error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_SetSwapInterval(engine::QualitySettings::VSyncCount() > 0 ? 1 : 0);
    Impl* raw = impl.get();
    engine::Haptics::SetSink([raw](engine::HapticType) { raw->pulseFrames = 4; });
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::move(impl);
    return w;
}

Window::~Window() {
    engine::Haptics::SetSink({});
}

bool Window::PumpEvents(engine::World& world) {
    engine::Input& input = world.GetInput();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    input.PressPointer(impl_->ToLogical(e.button.x, e.button.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    input.MovePointer(impl_->ToLogical(e.button.x, e.button.y));
                    input.ReleasePointer();
                }
                break;
            case SDL_MOUSEMOTION:
                input.MovePointer(impl_->ToLogical(e.motion.x, e.motion.y));
                break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE) return false;
                if (!e.key.repeat) input.PressKey(SDL_GetKeyName(e.key.keysym.sym));
                break;
            case SDL_KEYUP:
                input.ReleaseKey(SDL_GetKeyName(e.key.keysym.sym));
                break;
            default:
                break;
        }
    }
    return true;
}

namespace {

void SetColor(const Color& c, float alpha = 1) {
    glColor4f(c.r, c.g, c.b, c.a * alpha);
}

void DrawCube() {
    static const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    glBegin(GL_QUADS);
    for (const auto& f : n) {
        glNormal3f(f[0], f[1], f[2]);
        // Two axes spanning the face.
        const Vec3 normal(f[0], f[1], f[2]);
        const Vec3 a = std::abs(normal.x) > 0 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
        const Vec3 b = glm::cross(normal, a);
        const Vec3 c = normal * 0.5f;
        const Vec3 corners[4] = {c - a * 0.5f - b * 0.5f, c + a * 0.5f - b * 0.5f, c + a * 0.5f + b * 0.5f,
                                 c - a * 0.5f + b * 0.5f};
        for (const Vec3& p : corners)
            glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

void DrawSphere(float radius = 0.5f, int rings = 12, int segments = 16) {
    for (int r = 0; r < rings; ++r) {
        const float t0 = glm::pi<float>() * r / rings, t1 = glm::pi<float>() * (r + 1) / rings;
        glBegin(GL_QUAD_STRIP);
        for (int s = 0; s <= segments; ++s) {
            const float p = 2 * glm::pi<float>() * s / segments;
            for (float t : {t0, t1}) {
                const Vec3 v(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p));
                glNormal3f(v.x, v.y, v.z);
                glVertex3f(v.x * radius, v.y * radius, v.z * radius);
            }
        }
        glEnd();
    }
}

void DrawPlane(float half) {
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    glVertex3f(-half, 0, -half);
    glVertex3f(half, 0, -half);
    glVertex3f(half, 0, half);
    glVertex3f(-half, 0, half);
    glEnd();
}

void DrawMesh(const std::string& mesh) {
    if (mesh == "Sphere")
        DrawSphere();
    else if (mesh == "Plane")
        DrawPlane(5);
    else if (mesh == "Quad")
        DrawPlane(0.5f);
    else
        DrawCube();  // cubes stand in for capsules, cylinders and mesh files
}

void DrawRect(const engine::Rect& r) {
    glBegin(GL_QUADS);
    glVertex2f(r.min.x, r.min.y);
    glVertex2f(r.max.x, r.min.y);
    glVertex2f(r.max.x, r.max.y);
    glVertex2f(r.min.x, r.max.y);
    glEnd();
}

void DrawText(const engine::TextLabel& label, const engine::Rect& rect, float alpha) {
    const std::string& text = label.PlainText();
    if (text.empty()) return;
    static std::vector<char> buffer(1 << 17);
    const float scale = label.fontSize / 12.0f;
    // stb_easy_font lays out with y down from the top-left; centre the block in the rect.
    const int w = stb_easy_font_width(const_cast<char*>(text.c_str()));
    const int h = stb_easy_font_height(const_cast<char*>(text.c_str()));
    const float left = rect.Center().x - w * scale * 0.5f;
    const float top = rect.Center().y + h * scale * 0.5f;
    const int quads = stb_easy_font_print(0, 0, const_cast<char*>(text.c_str()), nullptr, buffer.data(),
                                          static_cast<int>(buffer.size()));
    SetColor(label.color, alpha);
    glPushMatrix();
    glTranslatef(left, top, 0);
    glScalef(scale, -scale, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 16, buffer.data());
    glDrawArrays(GL_QUADS, 0, quads * 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

}  // namespace

void Window::Draw(engine::World& world) {
    int w = 1, h = 1;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    glViewport(0, 0, w, h);
    engine::Camera* camera = engine::Camera::Main(world);
    const Color bg = camera ? camera->backgroundColor : Color(0.1f, 0.1f, 0.12f, 1);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (camera) {
        glEnable(GL_DEPTH_TEST);
        // The left-handed projection mirrors the winding, so front faces wind clockwise.
        glFrontFace(GL_CW);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_NORMALIZE);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(camera->ProjectionMatrix()));
        glMatrixMode(GL_MODELVIEW);
        const engine::Mat4 view = camera->ViewMatrix();
        glLoadMatrixf(glm::value_ptr(view));
        const float light[4] = {0.3f, 1.0f, -0.5f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        for (engine::MeshRenderer* r : world.FindComponents<engine::MeshRenderer>()) {
            if (!r->Enabled() || r->mesh.empty()) continue;
            auto material = r->GetSharedMaterial();
            SetColor(material ? material->GetColor() : Color::White());
            glLoadMatrixf(glm::value_ptr(view * r->Node().LocalToWorld()));
            DrawMesh(r->mesh);
        }
        glDisable(GL_LIGHTING);
        for (engine::SpriteRenderer* s : world.FindComponents<engine::SpriteRenderer>()) {
            if (!s->Enabled()) continue;
            SetColor(s->color);
            glLoadMatrixf(glm::value_ptr(view * s->Node().LocalToWorld()));
            glBegin(GL_QUADS);
            glVertex3f(-0.5f, -0.5f, 0);
            glVertex3f(0.5f, -0.5f, 0);
            glVertex3f(0.5f, 0.5f, 0);
            glVertex3f(-0.5f, 0.5f, 0);
            glEnd();
        }
    }

    // The interface overlay, in logical screen pixels, in hierarchy order.
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, impl_->logicalW, 0, impl_->logicalH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (engine::SceneObject* root : world.Roots()) {
        if (!root->ActiveInHierarchy()) continue;
        for (engine::Graphic* g : root->GetComponentsInChildren<engine::Graphic>()) {
            if (!g->Enabled()) continue;
            auto* rect = g->Object().GetComponent<engine::RectNode>();
            if (!rect) continue;
            const engine::Rect r = rect->ScreenRect();
            const float alpha = engine::CanvasGroup::EffectiveAlpha(g->Object());
            if (auto* label = dynamic_cast<engine::TextLabel*>(g)) {
                DrawText(*label, r, alpha);
            } else if (auto* image = dynamic_cast<engine::Image*>(g)) {
                SetColor(image->color, alpha);
                engine::Rect filled = r;
                if (image->type == engine::Image::Type::Filled)
                    filled.max.x = r.min.x + (r.max.x - r.min.x) * image->FillAmount();
                DrawRect(filled);
            }
        }
    }
    if (impl_->pulseFrames > 0) {
        --impl_->pulseFrames;
        glColor4f(1, 1, 1, 0.15f);
        DrawRect({{0, 0}, {static_cast<float>(impl_->logicalW), static_cast<float>(impl_->logicalH)}});
    }
    glDisable(GL_BLEND);
}

void Window::Present() {
    SDL_GL_SwapWindow(impl_->window);
}

bool Window::Screenshot(const std::string& path, std::string& error) {
    int w = 1, h = 1;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom-up; PNG rows top-down.
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(path.c_str(), w, h, 3, pixels.data(), w * 3)) {
        error = "cannot write the screenshot " + path;
        return false;
    }
    return true;
}

}  // namespace app
