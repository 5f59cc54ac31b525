// The folders of engine/ form a one-way ladder: a file includes headers of its own folder and
// of folders on lower rungs only, so no two folders include each other. README's layout section
// draws the same ladder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Rung of each folder, from the bottom. Folders on one rung do not include each other.
const std::map<std::string, int>& Ladder() {
    static const std::map<std::string, int> ladder = {
        {"core", 0},      // objects, nodes, frame, fields
        {"services", 1},  // platform, random, links, haptics, analytics
        {"tween", 2},    {"spline", 2}, {"physics", 2}, {"store", 2}, {"audio", 2},  // facilities
        {"render", 3},  // what is drawn, and its tweens
        {"data", 4},    // templates, scenes, registries
        {"gfx", 5},     // the drawing backend
    };
    return ladder;
}

struct Include {
    std::string file;  // relative to the source root
    int line = 0;
    std::string target;  // the included path
};

std::vector<Include> EngineIncludes(const fs::path& root) {
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(root / "engine")) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            ++line;
            std::smatch m;
            if (std::regex_search(text, m, include))
                out.push_back({fs::relative(entry.path(), root).generic_string(), line, m[1].str()});
        }
    }
    return out;
}

// "engine/render/Camera.cpp" -> "render"; empty when not below engine/<folder>/.
std::string FolderOf(const std::string& path) {
    if (path.rfind("engine/", 0) != 0) return {};
    const size_t slash = path.find('/', 7);
    return slash == std::string::npos ? std::string() : path.substr(7, slash - 7);
}

TEST(Layering, EngineFoldersIncludeOnlyLowerRungs) {
    const fs::path root = VELLICOR_SOURCE_DIR;
    const std::vector<Include> includes = EngineIncludes(root);
    ASSERT_FALSE(includes.empty()) << "no includes found below " << (root / "engine");
    for (const Include& inc : includes) {
        const std::string from = FolderOf(inc.file);
        const auto fromRung = Ladder().find(from);
        ASSERT_NE(fromRung, Ladder().end()) << inc.file << ": folder engine/" << from
                                            << "/ has no rung; add it to the ladder here and in README";
        if (inc.target.rfind("game/", 0) == 0 || inc.target.rfind("app/", 0) == 0) {
            ADD_FAILURE() << inc.file << ":" << inc.line << ": the engine includes " << inc.target;
            continue;
        }
        const std::string to = FolderOf(inc.target);
        if (to.empty() || to == from) continue;
        const auto toRung = Ladder().find(to);
        if (toRung == Ladder().end()) {
            ADD_FAILURE() << inc.file << ":" << inc.line << ": " << inc.target
                          << " is in a folder with no rung";
            continue;
        }
        EXPECT_LT(toRung->second, fromRung->second)
            << inc.file << ":" << inc.line << ": engine/" << from << "/ includes " << inc.target
            << ", which is not below it";
    }
}

}  // namespace
