// Does a frame cost grow with the content, not faster: the heaviest rail-shooter level (Level_9)
// and the heaviest runner level (Level_10) at their shipped size and at 3 and 10 times it, built
// here from the shipped level by repeating its chunks. Each reports the frame ("per_unit") and
// the frame per live object ("per_object"); the table holds the 10x figure per object to the 1x.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "bench/LevelFrames.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kShooterLevel = 9;
constexpr int kRunnerLevel = 10;
constexpr const char* kShooterTemplate = "Templates/Shooter/Levels/Level_9.json";
constexpr const char* kRunnerTemplate = "Templates/Levels/Runner_5.json";

Json Read(const fs::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

void Write(const fs::path& file, const Json& json) {
    std::ofstream(file, std::ios::trunc) << json.dump();
}

// The road's chunks repeated `times` over, the end gate once at the end.
Json ScaledShooter(Json level, int times) {
    Json& chunks =
        level["root"]["overrides"][""]["components"]["Vellicor::LevelCreator"]["fields"]["_roadChunks"];
    Json end = chunks.back();
    chunks.erase(chunks.size() - 1);
    Json all = Json::array();
    for (int i = 0; i < times; ++i)
        for (const Json& c : chunks)
            all.push_back(c);
    all.push_back(end);
    chunks = all;
    return level;
}

void CollectIds(const Json& j, std::set<std::string>& ids) {
    if (j.is_object()) {
        if (j.contains("id") && j["id"].is_string()) ids.insert(j["id"].get<std::string>());
        for (const auto& [key, value] : j.items())
            CollectIds(value, ids);
    } else if (j.is_array()) {
        for (const Json& e : j)
            CollectIds(e, ids);
    }
}

// The ids of `j` and the references to them renamed, so copies do not reach each other.
void RenameIds(Json& j, const std::set<std::string>& ids, const std::string& suffix) {
    if (j.is_object()) {
        for (auto& [key, value] : j.items()) {
            if ((key == "id" || key == "ref") && value.is_string() && ids.count(value.get<std::string>()))
                value = value.get<std::string>().append(suffix);
            else
                RenameIds(value, ids, suffix);
        }
    } else if (j.is_array()) {
        for (Json& e : j)
            RenameIds(e, ids, suffix);
    }
}

void Shift(Json& object, double dz) {
    Json& position = object["node"]["position"];
    if (position.is_null()) position = {0, 0, 0};
    position[2] = position[2].get<double>() + dz;
}

// Copies of `item` shifted along the track: whatever lies before the finish's stretch end is
// repeated once per copy, what lies after moves past the last copy.
void Repeat(Json& list, int times, double stretch, const std::function<double&(Json&)>& distance) {
    Json all = Json::array();
    for (Json item : list) {
        if (distance(item) >= stretch) {
            distance(item) += stretch * (times - 1);
            all.push_back(item);
            continue;
        }
        all.push_back(item);
        for (int copy = 1; copy < times; ++copy) {
            Json again = item;
            std::set<std::string> ids;
            CollectIds(again, ids);
            RenameIds(again, ids, std::string("_").append(std::to_string(copy)));
            distance(again) += stretch * copy;
            all.push_back(again);
        }
    }
    list = all;
}

double& Number(Json& j) {
    return j.get_ref<double&>();
}

// The placement's distance along the track ({"type": "SplinePlacement", "fields": {"distance"}}).
double& PlacementDistance(Json& object) {
    for (Json& c : object["components"])
        if (c.value("type", std::string()) == "SplinePlacement") {
            Json& d = c["fields"]["distance"];
            if (!d.is_number_float()) d = d.get<double>();
            return Number(d);
        }
    static double none;
    none = -1e9;  // not placed by distance: kept where it is, in every copy
    return none;
}

// The run up to the finish (the first `kStretch` metres of track, with its geometry and
// placements) repeated `times` over, the finish after the last stretch. Placements and
// geometry go by distance along the track, shifted by the stretch's length along it.
Json ScaledRunner(Json level, int times) {
    constexpr double kStretch = 600;  // of track, along z, where the shipped finish begins
    const double extraZ = kStretch * (times - 1);
    Json& children = level["root"]["children"];
    double along = 0;  // the stretch's length along the track
    for (Json& child : children) {
        if (child.value("name", std::string()) != "Track") continue;
        Json& points = child["components"][0]["fields"]["points"];
        const double first = points[0][2].get<double>();
        for (size_t i = 1; i < points.size() && points[i][2].get<double>() <= first + kStretch; ++i) {
            const double dx = points[i][0].get<double>() - points[i - 1][0].get<double>();
            const double dz = points[i][2].get<double>() - points[i - 1][2].get<double>();
            along += std::sqrt(dx * dx + dz * dz);
        }
        Json all = Json::array();
        for (const Json& p : points)
            if (p[2].get<double>() <= first + kStretch) all.push_back(p);
        for (int copy = 1; copy < times; ++copy)
            for (Json p : points)
                if (p[2].get<double>() > first && p[2].get<double>() <= first + kStretch) {
                    p[2] = p[2].get<double>() + kStretch * copy;
                    all.push_back(p);
                }
        for (Json p : points)
            if (p[2].get<double>() > first + kStretch) {
                p[2] = p[2].get<double>() + extraZ;
                all.push_back(p);
            }
        points = all;
    }
    const double extra = along * (times - 1);
    for (Json& child : children) {
        const std::string name = child.value("name", std::string());
        if (name == "Ground" || name == "Grass") {
            Shift(child, extraZ / 2);
            Json& fields = child["components"][0]["fields"];
            if (fields.contains("size")) fields["size"][2] = fields["size"][2].get<double>() + extraZ;
            if (child["node"].contains("scale"))
                child["node"]["scale"][2] = child["node"]["scale"][2].get<double>() + extraZ;
        } else if (name == "Track") {
            for (Json& c : child["components"]) {
                if (c.value("type", std::string()) != "SplineGeometry") continue;
                Json& fields = c["fields"];
                if (fields.contains("to")) fields["to"] = fields["to"].get<double>() + extra;
                for (Json& row : fields["rows"]) {
                    if (row.contains("to")) row["to"] = row["to"].get<double>() + extra;
                    if (row.contains("places"))
                        Repeat(row["places"], times, along, [](Json& place) -> double& {
                            if (!place[0].is_number_float()) place[0] = place[0].get<double>();
                            return Number(place[0]);
                        });
                }
            }
            if (child.contains("children")) Repeat(child["children"], times, along, PlacementDistance);
        } else if (child.value("template", std::string()) == "Templates/Runner/Finish") {
            PlacementDistance(child) += extra;
        }
    }
    return level;
}

// The shipped content with both levels scaled `times` over; made once per scale.
const fs::path& ScaledContent(int times) {
    struct Folders {
        std::map<int, fs::path> byScale;
        ~Folders() {
            std::error_code ec;
            for (const auto& [times, dir] : byScale)
                fs::remove_all(dir, ec);
        }
    };
    static Folders folders;
    auto it = folders.byScale.find(times);
    if (it != folders.byScale.end()) return it->second;
    const fs::path dir = fs::temp_directory_path() / std::string("vellicor-bench-scale-")
                                                         .append(std::to_string(getpid()))
                                                         .append("-")
                                                         .append(std::to_string(times));
    fs::remove_all(dir);
    fs::copy(VELLICOR_CONTENT_DIR, dir, fs::copy_options::recursive);
    const fs::path shipped(VELLICOR_CONTENT_DIR);
    Write(dir / kShooterTemplate, ScaledShooter(Read(shipped / kShooterTemplate), times));
    Write(dir / kRunnerTemplate, ScaledRunner(Read(shipped / kRunnerTemplate), times));
    return folders.byScale.emplace(times, dir).first->second;
}

// Frames of a level played by the bot, past its opening, in the content scaled by the range.
void LevelFrames(benchmark::State& state, int level) {
    const double objects =
        bench::BotLevelFrames(state, ScaledContent(static_cast<int>(state.range(0))), level);
    state.counters["per_object"] = benchmark::Counter(
        objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["objects"] = objects;
}

void BM_ScaledShooterFrame(benchmark::State& state) {
    LevelFrames(state, kShooterLevel);
}
void BM_ScaledRunnerFrame(benchmark::State& state) {
    LevelFrames(state, kRunnerLevel);
}
// Ten seconds of play after the opening.
BENCHMARK(BM_ScaledShooterFrame)->Arg(1)->Arg(3)->Arg(10)->Iterations(600)->UseRealTime();
BENCHMARK(BM_ScaledRunnerFrame)->Arg(1)->Arg(3)->Arg(10)->Iterations(600)->UseRealTime();

}  // namespace
