#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/data/ComponentRegistry.h"
#include "game/GameRegistry.h"
#include "tests/support/Program.h"

namespace {

namespace fs = std::filesystem;
using Vellicor::testing::ProgramRun;
using Vellicor::testing::RunProgram;

// Passed as the content root, which is why the expected messages name files relative to it, such
// as "Bad/UnknownKey.json".
const std::string kFixtures = (fs::path(VELLICOR_FIXTURES_DIR) / "check").string();

// The shipped content is clean: every file loads, every template builds and every level is
// placed in the game scene for a frame without a warning.
TEST(ContentCheck, ShippedContentIsClean) {
    const ProgramRun run = RunProgram({"check", "--content", VELLICOR_CONTENT_DIR});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The comma and the space before the 0 keep a count such as "10 problems" from matching.
    EXPECT_NE(run.out.find(" files, 0 problems\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("error:"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

// One broken fixture and its messages. Give one entry for each problem reported, because the
// number of entries is also the expected problem count.
struct BrokenFile {
    const char* file;
    std::vector<std::string> lines;  // each printed in full or in part
};

// GoogleTest finds this overload through the argument's namespace and prints the file name for a
// case instead of its raw bytes.
void PrintTo(const BrokenFile& c, std::ostream* os) {
    *os << c.file;
}

class ContentCheckBroken : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(ContentCheckBroken, FailsWithLocatedMessages) {
    const BrokenFile& c = GetParam();
    const ProgramRun run = RunProgram({"check", "--content", kFixtures, kFixtures + "/" + c.file});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The "error: " prefix fixes where a message starts, but its end is left open, so an entry may
    // stop partway through a long list of names.
    for (const std::string& line : c.lines)
        EXPECT_NE(run.out.find("error: " + line), std::string::npos) << line << "\n" << run.out;
    // Stopping at "problem" fits both the singular and the plural. Bad/CycleA.json has two
    // entries, so "check: 1 file, 2 problem" is sought: one file was asked for, even though one of
    // the messages names Bad/CycleB.json. A further problem that is not listed changes the count
    // and fails the case.
    EXPECT_NE(run.out.find("check: 1 file, " + std::to_string(c.lines.size()) + " problem"),
              std::string::npos)
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ContentCheckBroken,
    ::testing::Values(
        BrokenFile{"Bad/UnknownKey.json", {"Bad/UnknownKey.json: /root/colour: unknown key \"colour\""}},
        BrokenFile{
            "Bad/WrongKind.json",
            {"Bad/WrongKind.json: /root/components/0/fields/duration: expected a number, got a string"}},
        BrokenFile{
            "Bad/MissingAsset.json",
            {"Materials/Nowhere.json: missing file",
             "Bad/MissingAsset.json: /root/components/0/fields/materials/0: asset \"Materials/Nowhere\" is "
             "missing or broken"}},
        BrokenFile{"Bad/BadEnumName.json",
                   {"Bad/BadEnumName.json: /root/components/0/fields/ease: unknown name \"Wobbly\" (one of: "
                    "Linear, InQuad,"}},
        BrokenFile{
            "Bad/EnumNumber.json",
            {"Bad/EnumNumber.json: /root/components/0/fields/loopType: expected a name, got the number 1 "
             "(write \"Yoyo\"; one of: Restart, Yoyo, Incremental)"}},
        BrokenFile{
            "Bad/MissingId.json",
            {"Bad/MissingId.json: /root/components/1/fields/fillRect: dangling reference: no object with "
             "id \"fill\""}},
        BrokenFile{
            "Bad/UnknownCall.json",
            {"Bad/UnknownCall.json: /root/components/3/fields/onClick/0/call: ActiveSwitch has no named "
             "call \"Flip\" (it has: Show, Hide, Toggle)"}},
        // A cycle through another template names the whole chain.
        BrokenFile{
            "Bad/CycleA.json",
            {"Bad/CycleB.json: /root/children/0/template: template cycle: \"Bad/CycleA\" -> "
             "\"Bad/CycleB\" -> \"Bad/CycleA\"",
             "Bad/CycleA.json: /root/children/0/template: template \"Bad/CycleB\" is missing or broken"}},
        // What a designer gets wrong along a track: a placement past the end of its spline,
        // gate pairs on top of each other, a road chunk that does not join the one before.
        BrokenFile{"Bad/PlacementPastEnd.json",
                   {"Bad/PlacementPastEnd.json (built for a frame): SplinePlacement on \"Beyond\": distance "
                    "12.00 is past the end of its spline (10.00 m long)"}},
        BrokenFile{"Bad/OverlappingGates.json",
                   {"Bad/OverlappingGates.json (built for a frame): Vellicor::GateManager on \"Second\": "
                    "overlaps the gate pair \"First\" (1.58 m apart"}},
        BrokenFile{
            "Bad/ChunksApart.json",
            {"Bad/ChunksApart.json (built for a frame): Vellicor::LevelCreator on \"Road\": "
             "_roadChunks[1] (\"Short\") does not join the chunk before it (\"Short\"): its road starts "
             "4.00 m from where that one ends",
             "Bad/ChunksApart.json (built for a frame): Vellicor::LevelCreator on \"Road\": the level has "
             "no tank"}},
        // Every fault of a file, not only the first.
        BrokenFile{"Bad/Several.json",
                   {"Bad/Several.json: /root/tag: expected a string, got a number",
                    "Bad/Several.json: /root/children/0/components/0/fields/ease: unknown name \"Wobbly\"",
                    "Bad/Several.json: /root/children/0/components/0/fields/delay: expected a number",
                    "Bad/Several.json: /root/children/1/components/0/type: unknown component type "
                    "\"NoSuchComponent\""}}),
    [](const auto& info) {
        std::string name = fs::path(info.param.file).stem().string();
        return name;
    });

// Checking a folder goes through every file in it; a clean file named alone passes; a path that
// is neither a file nor a resource is a problem too.
TEST(ContentCheck, FoldersResourcePathsAndCleanFiles) {
    const ProgramRun clean = RunProgram({"check", "--content", kFixtures, "Good"});
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.out, "check: 1 file, 0 problems\n");

    const ProgramRun all = RunProgram({"check", "--content", kFixtures});
    EXPECT_EQ(all.status, 1);
    for (const char* file : {"UnknownKey", "WrongKind", "MissingAsset", "BadEnumName", "EnumNumber",
                             "MissingId", "UnknownCall", "Several"})
        EXPECT_NE(all.out.find(std::string("error: Bad/") + file + ".json: "), std::string::npos) << file;
    EXPECT_NE(all.out.find("check: 16 files, "), std::string::npos) << all.out;

    const ProgramRun nowhere = RunProgram({"check", "--content", kFixtures, "Bad/Nothing"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.out.find("error: Bad/Nothing: no such file or folder, nor a resource"),
              std::string::npos)
        << nowhere.out;
}

// Chains of files generated here, each naming the next: through template instances (C/) and
// through asset fields (A/). Past the limit the program refuses the chain, names it and exits 1,
// in `check` and in the game alike, where once such chains overflowed the stack.
TEST(ContentCheck, ChainsAcrossFilesAreRefusedByName) {
    const fs::path root = Vellicor::testing::ScratchDir() / "chains";
    fs::create_directories(root / "C");
    fs::create_directories(root / "A");
    fs::create_directories(root / "Scenes");
    constexpr int kFiles = 300;
    // Built by appending: g++ 12 misreports chains of + on strings here.
    auto file = [&](const char* folder, int n) {
        std::string name = "T";
        name.append(std::to_string(n)).append(".json");
        return root / folder / name;
    };
    for (int i = 0; i < kFiles; ++i) {
        const std::string next = std::to_string(i + 1);
        std::ofstream(file("C", i)) << R"({"root": {"children": [{"template": "C/T)" << next << R"("}]}})";
        std::ofstream(file("A", i))
            << R"({"root": {"components": [{"type": "Vellicor::CurrencyManager", "fields": )"
            << R"({"_currency2DTemplate": {"asset": "A/T)" << next << R"("}}}]}})";
    }
    std::ofstream(file("C", kFiles)) << R"({"root": {}})";
    std::ofstream(file("A", kFiles)) << R"({"root": {}})";
    std::ofstream(root / "scenes.json") << R"({"scenes": ["Scenes/Chained"]})";
    std::ofstream(root / "Scenes" / "Chained.json")
        << R"({"objects": [{"template": "C/T0"}, {"template": "A/T0"}]})";

    const std::string chain =
        "C/T128.json: not loaded: files load each other more than 128 deep (the limit): \"C/T0\" -> "
        "\"C/T1\" -> \"C/T2\" -> \"C/T3\" -> ... (121 more) -> \"C/T125\" -> \"C/T126\" -> \"C/T127\" -> "
        "\"C/T128\"";
    const std::string assets =
        "A/T128.json: not loaded: files load each other more than 128 deep (the limit)";
    const ProgramRun check = RunProgram({"check", "--content", root.string(), "C/T0", "A/T0"});
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("error: " + chain), std::string::npos) << check.out.substr(0, 2000);
    EXPECT_NE(check.out.find("error: " + assets), std::string::npos) << check.out.substr(0, 2000);

    const ProgramRun game =
        RunProgram({"--content", root.string(), "--memory-store", "--quiet", "--seconds", "1"});
    EXPECT_EQ(game.status, 1) << game.err.substr(0, 2000);
    EXPECT_NE(game.err.find("error: " + chain), std::string::npos) << game.err.substr(0, 2000);
    EXPECT_NE(game.err.find("scene 0 (Scenes/Chained) could not be loaded"), std::string::npos)
        << game.err.substr(0, 2000);
}

// A body made of more solid colliders than the physics takes is refused from the data, so
// `check` reports it and the game does not play it (once it printed an error and exited 0).
// Triggers are no part of the body's shape and do not count.
TEST(ContentCheck, ABodyOfTooManyCollidersIsRefused) {
    const fs::path root = Vellicor::testing::ScratchDir() / "colliders";
    fs::create_directories(root / "T");
    fs::create_directories(root / "Scenes");
    auto body = [](int solid, int triggers) {
        std::string children;
        for (int i = 0; i < solid + triggers; ++i)
            children.append(i ? "," : "")
                .append(R"({"components": [{"type": "BoxCollider", "fields": {"isTrigger": )")
                .append(i < solid ? "false" : "true")
                .append("}}]}");
        std::string text = R"({"root": {"components": [{"type": "RigidBody"}], "children": [)";
        return text.append(children).append("]}}");
    };
    std::ofstream(root / "T" / "Fits.json") << body(64, 10);
    std::ofstream(root / "T" / "Many.json") << body(1000, 0);
    std::ofstream(root / "scenes.json") << R"({"scenes": ["Scenes/Bodies"]})";
    std::ofstream(root / "Scenes" / "Bodies.json")
        << R"({"objects": [{"template": "T/Fits"}, {"template": "T/Many"}]})";

    const std::string refused =
        "error: T/Many.json: /root/children/64/components/0: more than 64 solid colliders make up the body "
        "of "
        "\"Many\" (the limit per body)";
    const ProgramRun check = RunProgram({"check", "--content", root.string(), (root / "T").string()});
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find(refused), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("T/Fits.json"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("check: 2 files, 1 problem\n"), std::string::npos) << check.out;

    const ProgramRun game =
        RunProgram({"--content", root.string(), "--memory-store", "--quiet", "--seconds", "1"});
    EXPECT_EQ(game.status, 1) << game.err;
    EXPECT_NE(game.err.find(refused), std::string::npos) << game.err;
}

// The program lists every type the game registers, each with its fields from the type itself.
TEST(FieldsCommand, ListsEveryRegisteredTypeWithKindsAndDefaults) {
    // The program fills its own registries when it runs; these calls fill the ones in this
    // process, from which the expected names are read.
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    const ProgramRun all = RunProgram({"fields"});
    EXPECT_EQ(all.status, 0) << all.err;
    std::vector<std::string> names = engine::ComponentRegistry::Names();
    for (const std::string& n : engine::DataAssetRegistry::Names())
        names.push_back(n);
    // The added newline lets the first listed type match the pattern below, which wants a newline
    // on both sides of the line. That way a name that is only the tail of a longer one does not
    // count.
    const std::string listed = "\n" + all.out;
    for (const std::string& n : names) {
        // Names from both registries share one list, so a lookup decides which suffix the line
        // must carry.
        const bool asset = engine::DataAssetRegistry::Find(n) != nullptr;
        EXPECT_NE(listed.find("\n" + n + (asset ? " (data asset)\n" : " (component)\n")), std::string::npos)
            << n;
    }

    // The type is asked for without its namespace, and the listing answers with the full name.
    const ProgramRun one = RunProgram({"fields", "GameManager"});
    EXPECT_EQ(one.status, 0);
    // Searching backwards from position 0 can only match at the very start, so nothing may be
    // printed before the type's heading.
    EXPECT_EQ(one.out.rfind("Vellicor::GameManager (component)\n", 0), 0u) << one.out;
    EXPECT_NE(one.out.find("  _maxLevels "), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("reference to Vellicor::CurrencyManager"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("(data asset)"), std::string::npos) << "only the type asked for";

    const ProgramRun none = RunProgram({"fields", "NoSuchType"});
    EXPECT_EQ(none.status, 1);
    // An unknown type is reported on standard error, whereas the check command prints its problems
    // on standard output.
    EXPECT_NE(none.err.find("no registered component or data-asset type \"NoSuchType\""), std::string::npos)
        << none.err;
}

}  // namespace
