#include "engine/data/ContentSources.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/FieldEdit.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Resources.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// A crate template and a yard of two crates: "a" overrides the root's collider, "b" does not.
// The lid's collider has no fields at all. The road's pieces are built by its SplineGeometry.
const char* kCrate = R"({"root": {"name": "Crate",
  "components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 1], "isTrigger": false}}],
  "children": [{"name": "Lid", "components": [{"type": "BoxCollider"}]}]}}
)";
const char* kYard = R"({"root": {"name": "Yard",
    "children": [
      {"template": "Templates/Crate", "id": "a", "name": "A",
        "overrides": {"": {"components": {"BoxCollider": {"fields": {"isTrigger": true}}}}}},
      {"template": "Templates/Crate", "id": "b", "name": "B"},
      {"name": "Road", "components": [
        {"type": "Spline", "fields": {"points": [[0, 0, 0], [0, 0, 10]]}},
        {"type": "SplineGeometry", "fields": {"strips": [{"name": "Kerb", "size": [0.3, 0.3], "collider": true}]}}]}]}}
)";

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class ContentSourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterEngineComponents();
        Log::Clear();
        previous = Resources::Root();
        root = fs::temp_directory_path() / ("vellicor-sources-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Templates");
        std::ofstream(root / "Templates" / "Crate.json") << kCrate;
        std::ofstream(root / "Templates" / "Yard.json") << kYard;
        Resources::SetRoot(root);
        ContentSources::Clear();
        ContentSources::SetRecording(true);
        yard = Build();
        ASSERT_TRUE(yard) << Log::Text();
    }
    void TearDown() override {
        ContentSources::SetRecording(false);
        ContentSources::Clear();
        Resources::SetRoot(previous);
        fs::remove_all(root);
    }
    SceneObject* Build() {
        Resources::Clear();
        auto t = Resources::Load<Template>("Templates/Yard");
        return t ? world.Instantiate(*t) : nullptr;
    }
    SceneObject& Object(const std::string& path) {
        SceneNode* n = &yard->Node();
        for (size_t start = 0; n && start <= path.size();) {
            const size_t slash = std::min(path.find('/', start), path.size());
            n = n->FindChild(path.substr(start, slash - start));
            start = slash + 1;
        }
        EXPECT_TRUE(n) << path;
        return n->Object();
    }
    BoxCollider& Collider(const std::string& path) { return *Object(path).GetComponent<BoxCollider>(); }
    // Nothing beside the two content files: no temporary file is left behind.
    size_t FilesIn() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "Templates"))
            ++n;
        return n;
    }

    fs::path previous, root;
    World world;
    SceneObject* yard = nullptr;
};

// Each edit lands where its component's data is read last, and only those bytes change: the
// instance's override in the yard, the crate's own entry, a fields object added to an entry
// that had none. Built again from the files, the objects have the edited values.
TEST_F(ContentSourcesTest, EditedFieldsAreWrittenWhereTheyWereReadAndReadBackSo) {
    // As the inspector edits: through the field list; a value of another kind, or a field the
    // list does not have, changes nothing.
    auto edit = [](const char* field, app::FieldEdit::Kind kind) {
        app::FieldEdit e;
        e.field = field;
        e.kind = kind;
        e.count = 3;
        e.f[0] = 2, e.f[1] = 1, e.f[2] = 1;
        return e;
    };
    ASSERT_TRUE(app::ApplyFieldEdit(Collider("A"), edit("size", app::FieldEdit::Kind::Floats)));
    EXPECT_EQ(Collider("A").Size(), Vec3(2, 1, 1));
    EXPECT_FALSE(app::ApplyFieldEdit(Collider("B"), edit("size", app::FieldEdit::Kind::Bool)));
    EXPECT_FALSE(app::ApplyFieldEdit(Collider("B"), edit("width", app::FieldEdit::Kind::Floats)));
    EXPECT_EQ(Collider("B").Size(), Vec3(1, 1, 1));
    Collider("B").SetSize(Vec3(0.5f, 3, 4));
    Collider("B").SetTrigger(true);
    Collider("A/Lid").SetCenter(Vec3(0, 0.1f, 0));

    ContentSources::Place place;
    std::string why;
    ASSERT_TRUE(ContentSources::Where(Collider("A"), place, why)) << why;
    EXPECT_EQ(place.file, "Templates/Yard.json");
    EXPECT_EQ(place.pointer, "/root/children/0/overrides//components/BoxCollider/fields");

    std::string message;
    ASSERT_TRUE(ContentSources::WriteBack({{&Collider("A"), "size"},
                                           {&Collider("B"), "size"},
                                           {&Collider("B"), "isTrigger"},
                                           {&Collider("A/Lid"), "center"}},
                                          message))
        << message;
    EXPECT_EQ(message,
              "wrote BoxCollider.size to Templates/Yard.json; BoxCollider.size, BoxCollider.isTrigger, "
              "BoxCollider.center to Templates/Crate.json");
    EXPECT_EQ(Read(root / "Templates" / "Yard.json"),
              Replaced(kYard, R"({"isTrigger": true})", R"({"isTrigger": true, "size": [2, 1, 1]})"));
    EXPECT_EQ(Read(root / "Templates" / "Crate.json"),
              Replaced(Replaced(kCrate, R"({"size": [1, 1, 1], "isTrigger": false})",
                                R"({"size": [0.5, 3, 4], "isTrigger": true})"),
                       R"({"type": "BoxCollider"})",
                       R"({"type": "BoxCollider", "fields": {"center": [0, 0.1, 0]}})"));
    EXPECT_EQ(FilesIn(), 2u);

    world.DestroyImmediate(*yard);
    yard = Build();
    ASSERT_TRUE(yard) << Log::Text();
    EXPECT_EQ(Collider("A").Size(), Vec3(2, 1, 1));
    EXPECT_TRUE(Collider("A").IsTrigger());
    EXPECT_EQ(Collider("B").Size(), Vec3(0.5f, 3, 4));
    EXPECT_TRUE(Collider("B").IsTrigger());
    EXPECT_EQ(Collider("A/Lid").Center(), Vec3(0, 0.1f, 0));
}

// What a generator built, what code added, and a file that changed under the object are
// refused with the reason, and no file is touched.
TEST_F(ContentSourcesTest, WhatNoFileHoldsIsRefused) {
    SceneObject& kerb = Object("Road/Kerb");
    BoxCollider& added = yard->AddComponent<BoxCollider>();
    struct Case {
        const Component* component;
        const char* reason;
    };
    const Case cases[] = {
        {kerb.GetComponent<BoxCollider>(), "built at load by SplineGeometry on \"Road\""},
        {&added, "made by the game's code"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_FALSE(ContentSources::WriteBack({{c.component, "size"}}, message));
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }

    std::ofstream(root / "Templates" / "Crate.json") << R"({"root": {"name": "Crate"}})";
    std::string message;
    EXPECT_FALSE(ContentSources::WriteBack({{&Collider("B"), "size"}}, message));
    EXPECT_NE(message.find(
                  "Templates/Crate.json: /root/components/0/fields is no longer the fields of BoxCollider"),
              std::string::npos)
        << message;
    EXPECT_EQ(Read(root / "Templates" / "Crate.json"), R"({"root": {"name": "Crate"}})");
    EXPECT_EQ(Read(root / "Templates" / "Yard.json"), kYard);
}

// A write that fails part way (the file size limit stands in for a full disk) reports the file
// and leaves it as it was.
TEST_F(ContentSourcesTest, AFailedWriteKeepsTheFile) {
    Collider("B").SetSize(Vec3(7, 7, 7));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string message;
        const bool written = ContentSources::WriteBack({{&Collider("B"), "size"}}, message);
        _exit(written ? 1 : message.find("Crate.json: File too large") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written past the limit; 2: the message did not name the fault";
    EXPECT_EQ(Read(root / "Templates" / "Crate.json"), kCrate);
    EXPECT_EQ(FilesIn(), 2u);
}

}  // namespace
