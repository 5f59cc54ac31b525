#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/data/DataInternal.h"
#include "tests/support/TestWorld.h"

using namespace engine;
using nlohmann::json;

namespace {

std::string LastLine() {
    return Log::Lines().empty() ? std::string() : Log::Lines().back().text;
}

// The data a live object writes. One that refers outside itself has no data form: then its
// objects and fields as a clone records them, references outside by handle, assets by slot.
json Written(SceneObject& o) {
    json out;
    if (Template::ToJson(o, out)) return out;
    std::string error;
    auto tree = detail::CloneTree(o, error);
    EXPECT_TRUE(tree) << error;
    if (!tree) return json();
    out = json::object();
    json& objects = out["objects"] = json::array();
    for (const detail::ObjectSpec& spec : tree->objects) {
        const Vec3 e = QuatToEuler(spec.rotation);
        json components = json::array();
        for (const detail::ComponentSpec& c : spec.components)
            components.push_back(
                {{"type", c.type}, {"enabled", c.enabled}, {"fields", *c.sources.at(0).fields}});
        objects.push_back({{"parent", spec.parent},
                           {"name", spec.name},
                           {"tag", spec.tag},
                           {"layer", spec.layer},
                           {"active", spec.active},
                           {"node",
                            {{"position", {spec.position.x, spec.position.y, spec.position.z}},
                             {"rotation", {e.x, e.y, e.z}},
                             {"scale", {spec.scale.x, spec.scale.y, spec.scale.z}}}},
                           {"components", components}});
    }
    json& assets = out["assets"] = json::array();
    for (const auto& a : tree->cloneAssets)
        assets.push_back(reinterpret_cast<uintptr_t>(a.get()));
    return out;
}

// Node rotations to a thousandth of a degree: setting a rotation normalises it, which may move
// its last bit, on the copy as on any object built.
json RoundedRotations(json j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() == "rotation" && it->is_array())
                for (auto& e : *it)
                    e = std::round(e.get<double>() * 1000) / 1000;
            else
                *it = RoundedRotations(std::move(*it));
    } else if (j.is_array()) {
        for (auto& e : j)
            e = RoundedRotations(std::move(e));
    }
    return j;
}

// Clones the object by copying its fields and through the data round trip, each copy taken
// from the same random state. Asleep (under an inactive holder), both write what the original
// writes; awake, both write the same.
void ExpectCopiesMatch(World& world, SceneObject& original) {
    json expected = Written(original);
    SceneObject& holder = world.CreateObject("Asleep");
    holder.SetActive(false);
    auto both = [&](SceneNode* parent, json& copied, json& throughJson) {
        Random::Seed(77);
        SceneObject* copy = Clone(original, parent);
        ASSERT_TRUE(copy) << LastLine();
        copied = Written(*copy);
        world.DestroyImmediate(*copy);
        Random::Seed(77);
        SceneObject* reference = detail::CloneThroughJson(original, parent, nullptr);
        ASSERT_TRUE(reference) << LastLine();
        throughJson = Written(*reference);
        world.DestroyImmediate(*reference);
        EXPECT_EQ(copied, throughJson) << json::diff(throughJson, copied).dump();
    };
    json asleep, asleepReference, awake, awakeReference;
    both(&holder.Node(), asleep, asleepReference);
    if (expected.contains("root")) {
        expected["root"].erase("survivesSceneLoad");  // only a root's counts; the holder is one
        EXPECT_EQ(RoundedRotations(asleep), RoundedRotations(expected))
            << json::diff(RoundedRotations(expected), RoundedRotations(asleep)).dump();
    }
    if (expected.contains("objects")) {
        EXPECT_EQ(RoundedRotations(asleep), RoundedRotations(expected))
            << json::diff(RoundedRotations(expected), RoundedRotations(asleep)).dump();
    }
    both(nullptr, awake, awakeReference);
    world.DestroyImmediate(holder);
}

class CloneContent : public Vellicor::testing::TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        UseContent(VELLICOR_CONTENT_DIR);
    }
};

// Every component type, fresh and asleep (an inactive holder), copies as the data round trip does.
TEST_F(CloneContent, EveryRegisteredComponentTypeCopiesAsTheDataRoundTrip) {
    for (const std::string& name : ComponentRegistry::Names()) {
        SCOPED_TRACE(name);
        SceneObject& holder = world.CreateObject("Holder");
        holder.SetActive(false);
        holder.Attach(ComponentRegistry::Create(name));
        ExpectCopiesMatch(world, holder);
        world.DestroyImmediate(holder);
    }
}

std::vector<std::string> GameTemplates() {
    const std::filesystem::path root = std::filesystem::path(VELLICOR_CONTENT_DIR) / "Templates";
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json")
            paths.push_back((std::filesystem::path("Templates") / it->path().lexically_relative(root))
                                .replace_extension()
                                .string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class CloneGameTemplate : public CloneContent, public ::testing::WithParamInterface<std::string> {};

// A game template, placed and run for a few frames (awake, moved, its run-time state set),
// copies as the data round trip does.
TEST_P(CloneGameTemplate, CopiesAsTheDataRoundTrip) {
    auto tmpl = Resources::Load<Template>(GetParam());
    ASSERT_TRUE(tmpl) << LastLine();
    SceneObject* original = world.Instantiate(*tmpl);
    ASSERT_TRUE(original) << LastLine();
    Frames(3);
    if (original->IsDestroyed() || original->IsPendingDestroy()) GTEST_SKIP() << "it removes itself";
    ExpectCopiesMatch(world, *original);
}

INSTANTIATE_TEST_SUITE_P(Content, CloneGameTemplate, ::testing::ValuesIn(GameTemplates()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(info.param.find('/') + 1);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
