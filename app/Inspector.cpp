#include "app/Inspector.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DataAsset.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Resources.h"
#include "engine/data/Template.h"

namespace app {

namespace {

// One edit of a top-level field, made in the panel this frame.
struct Edit {
    std::string field;
    enum class Kind { None, Bool, Signed, Unsigned, Number, Text, Floats, Color, Enum } kind = Kind::None;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string text;
    float f[4] = {0, 0, 0, 0};
    int count = 0;
};

// Draws a component's fields as it writes them: every field through the component's own list.
// Nested lists and structs open as trees; values at the top level can be edited.
class DrawFields final : public engine::FieldVisitor {
  public:
    DrawFields() : FieldVisitor(Mode::Write) {}
    Edit edit;

    bool IsCloning() const override { return false; }
    void Fail(std::string_view) override {}
    bool Failed() const override { return false; }

    bool ReadBool(bool&) override { return false; }
    bool ReadSigned(int64_t&, int64_t, int64_t) override { return false; }
    bool ReadUnsigned(uint64_t&, uint64_t) override { return false; }
    bool ReadNumber(double&) override { return false; }
    bool ReadString(std::string&) override { return false; }
    bool ReadFloats(float*, int) override { return false; }
    bool ReadColor(engine::Color&) override { return false; }
    bool ReadEnum(int64_t&, engine::EnumNameList) override { return false; }
    bool ReadArray(size_t&) override { return false; }
    bool EnterStruct() override { return false; }
    void LeaveStruct() override {}
    bool ReadRef(bool, bool (*)(const engine::Component*), const char*, engine::SceneObject*&,
                 engine::Component*&) override {
        return false;
    }
    bool ReadAsset(const engine::AssetType&, std::shared_ptr<void>&) override { return false; }

    void WriteBool(bool value) override {
        if (!Visible()) return;
        if (ImGui::Checkbox(Label(), &value)) Record(Edit::Kind::Bool).b = value;
    }
    void WriteSigned(int64_t value) override {
        if (!Visible()) return;
        if (ImGui::InputScalar(Label(), ImGuiDataType_S64, &value, nullptr, nullptr, nullptr,
                               ImGuiInputTextFlags_EnterReturnsTrue))
            Record(Edit::Kind::Signed).i = value;
    }
    void WriteUnsigned(uint64_t value) override {
        if (!Visible()) return;
        if (ImGui::InputScalar(Label(), ImGuiDataType_U64, &value, nullptr, nullptr, nullptr,
                               ImGuiInputTextFlags_EnterReturnsTrue))
            Record(Edit::Kind::Unsigned).u = value;
    }
    void WriteFloat(float value) override {
        if (!Visible()) return;
        if (ImGui::DragFloat(Label(), &value, 0.05f)) Record(Edit::Kind::Number).d = value;
    }
    void WriteDouble(double value) override {
        if (!Visible()) return;
        if (ImGui::DragScalar(Label(), ImGuiDataType_Double, &value, 0.05f))
            Record(Edit::Kind::Number).d = value;
    }
    void WriteString(const std::string& value) override {
        if (!Visible()) return;
        std::string text = value;
        if (ImGui::InputText(Label(), &text, ImGuiInputTextFlags_EnterReturnsTrue))
            Record(Edit::Kind::Text).text = text;
    }
    void WriteFloats(const float* values, int count) override {
        if (!Visible() || count < 1 || count > 4) return;
        float f[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k)
            f[k] = values[k];
        if (ImGui::DragScalarN(Label(), ImGuiDataType_Float, f, count, 0.05f)) {
            Edit& e = Record(Edit::Kind::Floats);
            e.count = count;
            for (int k = 0; k < 4; ++k)
                e.f[k] = f[k];
        }
    }
    void WriteColor(const engine::Color& value) override {
        if (!Visible()) return;
        float f[4] = {value.r, value.g, value.b, value.a};
        if (ImGui::ColorEdit4(Label(), f)) {
            Edit& e = Record(Edit::Kind::Color);
            for (int k = 0; k < 4; ++k)
                e.f[k] = f[k];
        }
    }
    void WriteEnum(int64_t value, engine::EnumNameList names) override {
        if (!Visible()) return;
        std::string current = "?";
        for (const auto& n : names)
            if (n.value == value) current = std::string(n.name);
        if (ImGui::BeginCombo(Label(), current.c_str())) {
            for (const auto& n : names)
                if (ImGui::Selectable(std::string(n.name).c_str(), n.value == value))
                    Record(Edit::Kind::Enum).i = n.value;
            ImGui::EndCombo();
        }
    }
    void WriteArray(size_t count) override {
        OpenTree(std::string(Label()) + " [" + std::to_string(count) + "]");
    }
    void WriteStructBegin() override { OpenTree(Label()); }
    void WriteRef(const engine::SceneObject* obj, const engine::Component* comp) override {
        if (!Visible()) return;
        std::string text = obj ? std::string("-> ").append(obj->Name()) : std::string("null");
        if (comp) text.append(" (").append(comp->TypeName()).append(")");
        ImGui::LabelText(Label(), "%s", text.c_str());
    }
    void WriteAsset(const engine::AssetType& type, const std::shared_ptr<void>& shared) override {
        if (!Visible()) return;
        std::string text = "null";
        if (shared && type.isTemplate)
            text = engine::Resources::PathOf(*static_cast<const engine::Template*>(shared.get()));
        else if (shared && type.toDataAsset)
            text = type.toDataAsset(shared.get())->AssetPath();
        ImGui::LabelText(Label(), "%s", text.c_str());
    }

  protected:
    bool EnterField(const char* name) override {
        Push(name);
        return true;
    }
    void LeaveField() override { Pop(); }

  public:
    void EnterIndex(size_t index) override {
        std::string label = "[";
        label.append(std::to_string(index)).append("]");
        Push(std::move(label));
    }
    void LeaveIndex() override { Pop(); }

  private:
    struct Level {
        std::string label;
        bool visible = true;
        bool childrenVisible = false;
        bool tree = false;
    };
    void Push(std::string label) {
        const bool visible = stack_.empty() ? true : stack_.back().childrenVisible;
        stack_.push_back({std::move(label), visible, false, false});
        if (visible) ImGui::PushID(stack_.back().label.c_str());
    }
    void Pop() {
        if (stack_.empty()) return;
        if (stack_.back().tree) ImGui::TreePop();
        if (stack_.back().visible) ImGui::PopID();
        stack_.pop_back();
    }
    bool Visible() const { return stack_.empty() || stack_.back().visible; }
    const char* Label() const { return stack_.empty() ? "" : stack_.back().label.c_str(); }
    void OpenTree(const std::string& label) {
        if (stack_.empty() || !stack_.back().visible) return;
        const bool open = ImGui::TreeNode(label.c_str());
        stack_.back().tree = open;
        stack_.back().childrenVisible = open;
    }
    // Only a field of the component itself can be edited here; nested values are shown.
    Edit& Record(Edit::Kind kind) {
        static Edit ignored;
        if (stack_.size() != 1) return ignored;
        edit = Edit{};
        edit.field = stack_.back().label;
        edit.kind = kind;
        return edit;
    }

    std::vector<Level> stack_;
};

// Puts one edited value back through the component's field list, as loading would.
class ApplyEdit final : public engine::FieldVisitor {
  public:
    explicit ApplyEdit(const Edit& e) : FieldVisitor(Mode::Read), e_(e) {}
    bool IsCloning() const override { return false; }
    void Fail(std::string_view) override { failed_ = true; }
    bool Failed() const override { return failed_; }
    bool ReadBool(bool& out) override {
        return Take(Edit::Kind::Bool, [&] { out = e_.b; });
    }
    bool ReadSigned(int64_t& out, int64_t min, int64_t max) override {
        return Take(Edit::Kind::Signed, [&] { out = std::clamp(e_.i, min, max); });
    }
    bool ReadUnsigned(uint64_t& out, uint64_t max) override {
        return Take(Edit::Kind::Unsigned, [&] { out = std::min(e_.u, max); });
    }
    bool ReadNumber(double& out) override {
        return Take(Edit::Kind::Number, [&] { out = e_.d; });
    }
    bool ReadString(std::string& out) override {
        return Take(Edit::Kind::Text, [&] { out = e_.text; });
    }
    bool ReadFloats(float* out, int count) override {
        if (e_.kind != Edit::Kind::Floats || count != e_.count) return false;
        for (int k = 0; k < count; ++k)
            out[k] = e_.f[k];
        return true;
    }
    bool ReadColor(engine::Color& out) override {
        return Take(Edit::Kind::Color, [&] { out = engine::Color(e_.f[0], e_.f[1], e_.f[2], e_.f[3]); });
    }
    bool ReadEnum(int64_t& out, engine::EnumNameList) override {
        return Take(Edit::Kind::Enum, [&] { out = e_.i; });
    }
    bool ReadArray(size_t&) override { return false; }
    void EnterIndex(size_t) override {}
    void LeaveIndex() override {}
    bool EnterStruct() override { return false; }
    void LeaveStruct() override {}
    bool ReadRef(bool, bool (*)(const engine::Component*), const char*, engine::SceneObject*&,
                 engine::Component*&) override {
        return false;
    }
    bool ReadAsset(const engine::AssetType&, std::shared_ptr<void>&) override { return false; }
    void WriteBool(bool) override {}
    void WriteSigned(int64_t) override {}
    void WriteUnsigned(uint64_t) override {}
    void WriteFloat(float) override {}
    void WriteDouble(double) override {}
    void WriteString(const std::string&) override {}
    void WriteFloats(const float*, int) override {}
    void WriteColor(const engine::Color&) override {}
    void WriteEnum(int64_t, engine::EnumNameList) override {}
    void WriteArray(size_t) override {}
    void WriteStructBegin() override {}
    void WriteRef(const engine::SceneObject*, const engine::Component*) override {}
    void WriteAsset(const engine::AssetType&, const std::shared_ptr<void>&) override {}

  protected:
    bool EnterField(const char* name) override { return e_.field == name; }
    void LeaveField() override {}

  private:
    template <class F>
    bool Take(Edit::Kind kind, F&& set) {
        if (e_.kind != kind) return false;
        set();
        return true;
    }
    const Edit& e_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<Inspector> Inspector::Create(SDL_Window* window, void* glContext, std::string& error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no settings file beside the game
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        error = "the inspector cannot draw on this OpenGL context";
        ImGui::DestroyContext();
        return nullptr;
    }
    return std::unique_ptr<Inspector>(new Inspector());
}

Inspector::~Inspector() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool Inspector::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1 && !event.key.repeat) {
        shown_ = !shown_;
        return true;
    }
    if (!shown_) return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

void Inspector::Draw(engine::World& world) {
    if (!shown_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawTime(world);
    DrawHierarchy(world);
    DrawObject();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Inspector::DrawTime(engine::World& world) {
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 236), ImGuiCond_FirstUseEver);
    ImGui::Begin("Time");
    ImGui::Checkbox("Pause", &paused_);
    ImGui::SameLine();
    if (ImGui::Button("Step")) {
        paused_ = true;
        ++steps_;
    }
    ImGui::SliderFloat("Scale", &timeScale_, 0.05f, 4.0f, "%.2fx", ImGuiSliderFlags_Logarithmic);
    const engine::Clock& clock = world.GetClock();
    ImGui::Text("frame %lld  game time %.2f s", static_cast<long long>(clock.frameCount), clock.time);
    ImGui::Separator();
    ImGui::Text("step %.2f ms   draw %.2f ms", stepMs_, drawMs_);
    for (const auto& stage : world.LastStageTimes())
        ImGui::Text("  %-14s %.3f ms", stage.name, stage.milliseconds);
    ImGui::End();
}

void Inspector::DrawNode(engine::SceneObject& object) {
    const auto& children = object.Node().Children();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_.Get() == &object) flags |= ImGuiTreeNodeFlags_Selected;
    if (!object.ActiveInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.55f, 1));
    const bool open = ImGui::TreeNodeEx(static_cast<void*>(&object), flags, "%s", object.Name().c_str());
    if (!object.ActiveInHierarchy()) ImGui::PopStyleColor();
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = &object;
    if (!open) return;
    // A snapshot: selecting may not reshape the tree, but a long list is cheaper by value.
    const std::vector<engine::SceneNode*> list(children.begin(), children.end());
    for (engine::SceneNode* child : list)
        DrawNode(child->Object());
    ImGui::TreePop();
}

void Inspector::DrawHierarchy(engine::World& world) {
    if (!wanted_.empty())
        if (engine::SceneObject* found = world.FindByName(wanted_, true)) {
            selected_ = found;
            wanted_.clear();
        }
    ImGui::SetNextWindowPos(ImVec2(8, 252), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 420), ImGuiCond_FirstUseEver);
    ImGui::Begin("Scene");
    ImGui::Text("%s: %zu objects", world.ActiveSceneName().c_str(), world.ObjectCount());
    for (engine::SceneObject* root : world.Roots())
        DrawNode(*root);
    ImGui::End();
}

void Inspector::DrawObject() {
    engine::SceneObject* object = selected_.Get();
    ImGui::SetNextWindowPos(ImVec2(320, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(380, 560), ImGuiCond_FirstUseEver);
    ImGui::Begin("Object");
    if (!object) {
        ImGui::TextUnformatted("Choose an object in the scene.");
        ImGui::End();
        return;
    }
    bool active = object->ActiveSelf();
    if (ImGui::Checkbox("##active", &active)) object->SetActive(active);
    ImGui::SameLine();
    ImGui::Text("%s  [%s]", object->Name().c_str(), object->Tag().c_str());
    engine::SceneNode& node = object->Node();
    engine::Vec3 position = node.LocalPosition();
    if (ImGui::DragFloat3("position", &position.x, 0.05f)) node.SetLocalPosition(position);
    engine::Vec3 euler = node.LocalEulerAngles();
    if (ImGui::DragFloat3("rotation", &euler.x, 0.5f)) node.SetLocalEulerAngles(euler);
    engine::Vec3 scale = node.LocalScale();
    if (ImGui::DragFloat3("scale", &scale.x, 0.02f)) node.SetLocalScale(scale);
    int index = 0;
    for (const auto& owned : object->Components()) {
        engine::Component* component = owned.get();
        ImGui::PushID(index++);
        bool enabled = component->Enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) component->SetEnabled(enabled);
        ImGui::SameLine();
        if (ImGui::CollapsingHeader(component->TypeName(), ImGuiTreeNodeFlags_DefaultOpen)) {
            DrawFields draw;
            component->Fields(draw);
            if (draw.edit.kind != Edit::Kind::None) {
                ApplyEdit apply(draw.edit);
                component->Fields(apply);
            }
        }
        ImGui::PopID();
    }
    ImGui::End();
}

}  // namespace app
