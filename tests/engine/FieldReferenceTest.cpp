/*
 * Checks the descriptions that the engine derives from the Fields methods of registered types. The
 * parameterised test describes AllKinds once, keeps the result in a map keyed by path, and looks
 * up one path per case to compare its kind and default text. The other test walks the descriptions
 * of all registered types and compares their names with those in both registries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "engine/data/FieldReference.h"
#include "tests/engine/DataTestComponents.h"

using namespace engine;
using namespace datatest;

namespace {

struct KindCase {
    const char* path;
    const char* kind;
    const char* value;  // the default as data writes it; "" for none
};

// GoogleTest finds this overload by argument type and prints the path in place of the raw bytes of
// the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.path;
}

class FieldReferenceTest : public ::testing::TestWithParam<KindCase> {
  protected:
    static std::map<std::string, FieldInfo> AllKindsFields() {
        RegisterTestTypes();
        // Builds a new AllKinds on each call, so the defaults seen are those of an untouched
        // instance, apart from i.
        auto fields = [](FieldVisitor& v) {
            AllKinds k;
            k.i = 7;  // a default set by the type, shown as such
            k.Fields(v);
        };
        std::map<std::string, FieldInfo> out;
        for (FieldInfo& f : DescribeFields(fields, fields))
            out.emplace(f.path, f);
        return out;
    }
};

// Each kind reads as data writes it, and the default is the fresh instance's value.
TEST_P(FieldReferenceTest, KindAndDefaultOfEachField) {
    // Static, so the description is built by the first case to run in the process and reused by
    // the later ones.
    static const std::map<std::string, FieldInfo> fields = AllKindsFields();
    const KindCase& c = GetParam();
    auto it = fields.find(c.path);
    // Has to be an ASSERT: going on with an unknown path would dereference end().
    ASSERT_NE(it, fields.end()) << c.path;
    EXPECT_EQ(it->second.kind, c.kind);
    EXPECT_EQ(it->second.value, c.value);
}

// Nested data gets paths of its own: wave.count has the default 0, while waves[].delay has none,
// because an empty list holds no element to take it from.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, FieldReferenceTest,
    ::testing::Values(
        KindCase{"b", "true or false", "false"}, KindCase{"i", "integer", "7"},
        KindCase{"big", "integer -9223372036854775808 to 9223372036854775807", "0"},
        KindCase{"mask", "integer 0 to 4294967295", "0"}, KindCase{"f", "number", "0.0"},
        KindCase{"s", "text", "\"\""}, KindCase{"v2", "[x, y]", "[0.0,0.0]"},
        KindCase{"q", "[x, y, z]", "[0.0,0.0,0.0]"},
        KindCase{"c", "colour [r, g, b(, a)] or \"#RRGGBB(AA)\"", "[1.0,1.0,1.0,1.0]"},
        KindCase{"mood", "one of Calm, Angry", "\"Calm\""}, KindCase{"ints", "list of integer", "[]"},
        KindCase{"points", "list of [x, y, z]", "[]"},
        KindCase{"wave", "object", "{\"count\":0,\"delay\":0.0}"}, KindCase{"wave.count", "integer", "0"},
        KindCase{"waves", "list of objects", "[]"}, KindCase{"waves[].delay", "number", ""},
        KindCase{"obj", "reference to an object", "null"},
        KindCase{"node", "reference to an object's node", "null"},
        KindCase{"marker", "reference to Test::Marker", "null"},
        KindCase{"markers", "list of reference to Test::Marker", "[]"},
        KindCase{"tmpl", "asset (Template)", "null"}, KindCase{"level", "asset (Test::Level)", "null"},
        KindCase{
            "onClick",
            "bound calls [{\"target\": reference, \"call\": name, \"argument\": integer, \"find\": type}]",
            "[]"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, and must differ within the
        // suite. So wave.count becomes wave_count, and waves[].delay becomes waves_delay.
        std::string name = info.param.path;
        std::replace(name.begin(), name.end(), '.', '_');
        name.erase(std::remove(name.begin(), name.end(), '['), name.end());
        name.erase(std::remove(name.begin(), name.end(), ']'), name.end());
        return name;
    });

// Every registered type is listed, fields in the order the type lists them.
TEST(FieldReference, ListsEveryRegisteredTypeInOrder) {
    RegisterEngineComponents();
    RegisterTestTypes();
    std::set<std::string> expected;
    for (const std::string& n : ComponentRegistry::Names())
        expected.insert(n);
    for (const std::string& n : DataAssetRegistry::Names())
        expected.insert(n);
    std::set<std::string> listed;
    for (const TypeInfo& t : DescribeRegisteredTypes()) {
        listed.insert(t.name);
        if (t.name == "Test::Marker") {
            EXPECT_FALSE(t.isDataAsset);
        } else if (t.name == "Test::Level") {
            EXPECT_TRUE(t.isDataAsset);
            // The five are number, levelTemplate, waves, waves[].count and waves[].delay: a list
            // of objects is followed by the fields of its element. The ASSERT also guards the
            // indexing below.
            ASSERT_EQ(t.fields.size(), 5u);
            EXPECT_EQ(t.fields[0].path, "number");
            EXPECT_EQ(t.fields[1].path, "levelTemplate");
            EXPECT_EQ(t.fields[2].path, "waves");
            EXPECT_EQ(t.fields[3].path, "waves[].count");
        }
    }
    // Fails on a missing name as well as on an extra one. It also covers the branches above, which
    // would check nothing if their type were not listed.
    EXPECT_EQ(listed, expected);
}

}  // namespace
