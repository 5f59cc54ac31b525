/*
 * Draws Dear ImGui panels over the running game, where a user can pause time, browse the scene and
 * change the chosen object. Draw builds the panels afresh for each frame and records their
 * rectangles, which HandleEvent uses to decide whether a mouse press belongs to the inspector or
 * to the game. For a component, DrawFields shows the values the component writes and notes a
 * change without touching the component; ApplyFieldEdit then puts it in. Changed fields are
 * remembered in edited_ until they are written back to the content files or another object is
 * chosen.
 */
#include "app/Inspector.h"

#include "app/FieldEdit.h"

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
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/ContentSources.h"
#include "engine/data/Resources.h"
#include "engine/data/Template.h"

namespace app {

namespace {

using Edit = FieldEdit;

// Draws a component's fields as it writes them: every field through the component's own list.
// Nested lists and structs open as trees; values at the top level can be edited.
class DrawFields final : public engine::FieldVisitor {
  public:
    // Write mode makes a component hand its values out, so the Write methods do the drawing and
    // the Read methods below just refuse.
    DrawFields() : FieldVisitor(Mode::Write) {}
    // The change made during this pass; kind None means there was none. There is one slot, so a
    // later change in the same pass replaces an earlier one.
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
        // The widget works on the by-value parameter, so the component keeps its old value until
        // the recorded edit is applied.
        if (ImGui::Checkbox(Label(), &value)) Record(Edit::Kind::Bool).b = value;
    }
    void WriteSigned(int64_t value) override {
        if (!Visible()) return;
        // Takes the number on Enter only. Otherwise typing 120 would set the field to 1 and 12 on
        // the way.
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
        // The speed is per pixel of mouse travel: dragging 10 pixels changes the value by 0.5.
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
        // The local buffer and Edit::f hold four floats, so longer runs are not drawn.
        if (!Visible() || count < 1 || count > 4) return;
        float f[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k)
            f[k] = values[k];
        if (ImGui::DragScalarN(Label(), ImGuiDataType_Float, f, count, 0.05f)) {
            // The count goes with the values because ApplyEdit refuses floats whose number differs
            // from the field's.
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
        // Stays "?" when no name has the stored value, so an unknown value is still shown and can
        // be replaced from the list.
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
        // The count becomes part of the label, as in "points [3]". The elements follow through
        // EnterIndex and are drawn if this node is open.
        OpenTree(std::string(Label()) + " [" + std::to_string(count) + "]");
    }
    void WriteStructBegin() override { OpenTree(Label()); }
    void WriteRef(const engine::SceneObject* obj, const engine::Component* comp) override {
        if (!Visible()) return;
        std::string text = obj ? std::string("-> ").append(obj->Name()) : std::string("null");
        if (comp) text.append(" (").append(comp->TypeName()).append(")");
        // References are shown as text and cannot be edited. The name is passed as an argument, so
        // a percent sign in it is not read as a format.
        ImGui::LabelText(Label(), "%s", text.c_str());
    }
    void WriteAsset(const engine::AssetType& type, const std::shared_ptr<void>& shared) override {
        if (!Visible()) return;
        // Stays "null" also for a shared asset that is neither a template nor convertible to a
        // data asset.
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
    // One step of nesting, a field or a list element. The stack of these decides what is drawn and
    // what has to be closed again.
    struct Level {
        std::string label;
        bool visible = true;
        // False until OpenTree finds the node open. The component writes its nested values either
        // way; under a closed node they are passed over.
        bool childrenVisible = false;
        // Remembers that TreeNode returned true, since only then does Dear ImGui expect a TreePop.
        bool tree = false;
    };
    void Push(std::string label) {
        const bool visible = stack_.empty() ? true : stack_.back().childrenVisible;
        stack_.push_back({std::move(label), visible, false, false});
        // The label joins the ID path, so equal names in two structs, or "[0]" in two lists, stay
        // separate widgets. Hidden levels push nothing, and Pop checks the same flag to stay
        // balanced.
        if (visible) ImGui::PushID(stack_.back().label.c_str());
    }
    void Pop() {
        if (stack_.empty()) return;
        // Closed in the reverse order of opening: the ID was pushed first and the tree node opened
        // inside it.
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
        // A depth of 1 is a field of the component; "points" then "[0]" is depth 2. Nested changes
        // go to a throwaway Edit, so the Write methods can store their value without a test, and
        // the widget shows the old value again on the next frame.
        if (stack_.size() != 1) return ignored;
        // Starts from an empty Edit so nothing of an earlier change in this pass remains in the
        // other members.
        edit = Edit{};
        edit.field = stack_.back().label;
        edit.kind = kind;
        return edit;
    }

    std::vector<Level> stack_;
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

// The backends are shut down before the context, which they still use while closing.
Inspector::~Inspector() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

// Returns true when the inspector has taken the event and the game should not act on it.
bool Inspector::HandleEvent(const SDL_Event& event) {
    // Handled before the shown_ test, so the key also brings hidden panels back. Repeats are
    // ignored, or holding the key would make the panels flicker.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1 && !event.key.repeat) {
        shown_ = !shown_;
        return true;
    }
    if (!shown_) {
        // Forgets a press that began on a panel before it was hidden, so it cannot claim the mouse
        // when the panels return.
        mouseHeld_ = false;
        return false;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    // A press over a panel is the inspector's even before Dear ImGui knows the pointer is
    // there (the first click into a window that had no focus), and so is all of it up to the
    // release.
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            mouseHeld_ = io.WantCaptureMouse || OverPanel(event.button.x, event.button.y);
            return mouseHeld_;
        case SDL_MOUSEBUTTONUP: {
            // Read before the flag is cleared: the release belongs to whoever got the press, even
            // when the pointer has left the panel by then.
            const bool held = mouseHeld_ || io.WantCaptureMouse;
            mouseHeld_ = false;
            return held;
        }
        case SDL_MOUSEMOTION:
            return mouseHeld_ || io.WantCaptureMouse;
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

// Must be called between Begin and End, because it asks for the position and size of the current
// window.
void Inspector::NotePanel() {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    panels_.push_back({at.x, at.y, at.x + size.x, at.y + size.y});
}

bool Inspector::OverPanel(int x, int y) const {
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    // The right and bottom edges are outside: a panel at x 8 with width 300 covers 8 to 307.
    return std::any_of(panels_.begin(), panels_.end(),
                       [&](const Panel& p) { return px >= p.x0 && px < p.x1 && py >= p.y0 && py < p.y1; });
}

void Inspector::Draw(engine::World& world) {
    // Cleared even when hidden, so no old rectangle can claim a click.
    panels_.clear();
    if (!shown_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawTime(world);
    // The tree comes before the object panel, so an object clicked here is shown in the same
    // frame.
    DrawHierarchy(world);
    DrawObject();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Inspector::DrawTime(engine::World& world) {
    // Position and size are first-use defaults; after that the panel stays where the user puts it.
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 236), ImGuiCond_FirstUseEver);
    ImGui::Begin("Time");
    NotePanel();
    ImGui::Checkbox("Pause", &paused_);
    ImGui::SameLine();
    if (ImGui::Button("Step")) {
        // Stepping also pauses. The request is added to steps_ and the world is not advanced from
        // inside the drawing.
        paused_ = true;
        ++steps_;
    }
    // The logarithmic scale gives slow motion a fair share of the slider: 0.05 to 1 takes more
    // than half of its length.
    ImGui::SliderFloat("Scale", &timeScale_, 0.05f, 4.0f, "%.2fx", ImGuiSliderFlags_Logarithmic);
    const engine::Clock& clock = world.GetClock();
    ImGui::Text("frame %lld  game time %.2f s", static_cast<long long>(clock.frameCount), clock.time);
    ImGui::Separator();
    ImGui::Text("step %.2f ms   draw %.2f ms", stepMs_, drawMs_);
    world.TimeStages(true);
    for (const auto& stage : world.LastStageTimes())
        ImGui::Text("  %-14s %.3f ms", stage.name, stage.milliseconds);
    ImGui::End();
}

void Inspector::DrawNode(engine::SceneObject& object) {
    const auto& children = object.Node().Children();
    // Opens on the arrow alone, which leaves a click on the name free for choosing the object.
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_.Get() == &object) flags |= ImGuiTreeNodeFlags_Selected;
    if (!object.ActiveInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.55f, 1));
    // The object's address is the ID, so siblings with the same name open and close separately.
    const bool open = ImGui::TreeNodeEx(static_cast<void*>(&object), flags, "%s", object.Name().c_str());
    if (!object.ActiveInHierarchy()) ImGui::PopStyleColor();
    // A click that opened or closed the node does not also choose it.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) Choose(&object);
    if (!open) return;
    // A snapshot: selecting may not reshape the tree, but a long list is cheaper by value.
    const std::vector<engine::SceneNode*> list(children.begin(), children.end());
    for (engine::SceneNode* child : list)
        DrawNode(child->Object());
    // Reached for childless objects too: a leaf node counts as open and needs its TreePop.
    ImGui::TreePop();
}

void Inspector::DrawHierarchy(engine::World& world) {
    if (!wanted_.empty())
        // Not the chosen one itself: after a write-back the old object stays until the scene
        // restarts, and the new one of that name is wanted.
        if (engine::SceneObject* found = world.FindByName(wanted_, true); found && found != selected_.Get()) {
            // Choose clears the message, so it is kept aside to leave the result of the write-back
            // on screen.
            const std::string said = writeMessage_;
            Choose(found);
            writeMessage_ = said;
            wanted_.clear();
        }
    ImGui::SetNextWindowPos(ImVec2(8, 252), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 420), ImGuiCond_FirstUseEver);
    ImGui::Begin("Scene");
    NotePanel();
    ImGui::Text("%s: %zu objects", world.ActiveSceneName().c_str(), world.ObjectCount());
    for (engine::SceneObject* root : world.Roots())
        DrawNode(*root);
    ImGui::End();
}

void Inspector::DrawObject() {
    engine::SceneObject* object = selected_.Get();
    ImGui::SetNextWindowPos(ImVec2(320, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(440, 560), ImGuiCond_FirstUseEver);
    ImGui::Begin("Object");
    NotePanel();
    if (!object) {
        ImGui::TextUnformatted("Choose an object in the scene.");
        // Begin needs its End on this early way out as well.
        ImGui::End();
        return;
    }
    bool active = object->ActiveSelf();
    if (ImGui::Checkbox("##active", &active)) object->SetActive(active);
    ImGui::SameLine();
    ImGui::Text("%s  [%s]", object->Name().c_str(), object->Tag().c_str());
    engine::SceneNode& node = object->Node();
    engine::Vec3 position = node.LocalPosition();
    // Passes the address of x as three floats, which relies on x, y and z lying next to each other
    // in Vec3. Node changes go straight to the object and are not entered in edited_.
    if (ImGui::DragFloat3("position", &position.x, 0.05f)) node.SetLocalPosition(position);
    engine::Vec3 euler = node.LocalEulerAngles();
    if (ImGui::DragFloat3("rotation", &euler.x, 0.5f)) node.SetLocalEulerAngles(euler);
    engine::Vec3 scale = node.LocalScale();
    if (ImGui::DragFloat3("scale", &scale.x, 0.02f)) node.SetLocalScale(scale);
    int index = 0;
    for (const auto& owned : object->Components()) {
        engine::Component* component = owned.get();
        // Two components of one type have the same header text and the same "##enabled" box; the
        // index keeps their IDs apart.
        ImGui::PushID(index++);
        bool enabled = component->Enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) component->SetEnabled(enabled);
        ImGui::SameLine();
        if (ImGui::CollapsingHeader(component->TypeName(), ImGuiTreeNodeFlags_DefaultOpen)) {
            DrawFields draw;
            component->Fields(draw);
            // Applied after Fields has returned, so the component does not change while it is
            // still listing its values.
            if (draw.edit.kind != Edit::Kind::None) {
                ApplyFieldEdit(*component, draw.edit);
                // A drag gives an edit on many frames; one entry per component and field is
                // enough, because an entry holds the field's name and not its value.
                const bool known = std::any_of(edited_.begin(), edited_.end(), [&](const Edited& e) {
                    return e.component.Get() == component && e.field == draw.edit.field;
                });
                if (!known) edited_.push_back({component, draw.edit.field});
            }
        }
        ImGui::PopID();
    }
    // Drawn after the components, so a field changed in this frame is listed at once.
    DrawWriteBack(*object);
    ImGui::End();
}

void Inspector::Choose(engine::SceneObject* object) {
    // Clicking the chosen object again must not throw away its list of edits.
    if (selected_.Get() == object) return;
    selected_ = object;
    // Forgets which fields were changed; the live values in the old object stay as edited.
    edited_.clear();
    writeMessage_.clear();
}

// The edited fields go back to the files their components were read from; the saved file is
// then read again like any other save.
void Inspector::DrawWriteBack(engine::SceneObject& object) {
    // Drops edits whose component is gone. This must come before the loop below, which
    // dereferences the handles.
    std::erase_if(edited_, [](const Edited& e) { return !e.component; });
    ImGui::Separator();
    if (edited_.empty()) {
        ImGui::TextDisabled("Edit a component's field to write it back to its file.");
    } else {
        std::vector<engine::ContentSources::Edit> edits;
        for (const Edited& e : edited_) {
            engine::ContentSources::Place place;
            std::string why;
            const bool found = engine::ContentSources::Where(*e.component, place, why);
            ImGui::Bullet();
            // The joined string is a temporary that lives to the end of the call, so its c_str()
            // is valid while the text is drawn. A field that cannot be traced to a file shows the
            // reason instead.
            ImGui::TextWrapped("%s.%s -> %s", e.component->TypeName(), e.field.c_str(),
                               found ? (place.file + " " + place.pointer).c_str() : why.c_str());
            edits.push_back({e.component.Get(), e.field});
        }
        if (ImGui::Button("Write back to file")) {
            // On failure the edits stay listed, so the button can be tried again, and
            // writeMessage_ is shown below in both cases.
            if (engine::ContentSources::WriteBack(edits, writeMessage_)) {
                edited_.clear();
                // The save restarts the scene; the object of that name is shown again.
                wanted_ = object.Name();
            }
            engine::Log::Info("inspector: " + writeMessage_);
        }
        ImGui::TextDisabled("Fields only: not the node, active or enabled.");
    }
    if (!writeMessage_.empty()) ImGui::TextWrapped("%s", writeMessage_.c_str());
}

}  // namespace app
