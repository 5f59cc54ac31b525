/*
 * Checks pointer and key input from three sources: direct calls, a timed JSON script, and a
 * recording turned back into such a script. Where state is read back, events are fed first and
 * time is then advanced with World::Step or Input::Sample, because the readings are those of the
 * latest sample. Timelines are parsed into an InputScript, which SetScript hands to an Input. A
 * broken timeline must be refused with a message naming the place. The recording tests close the
 * loop: the text an Input recorded is parsed and replayed, then compared with the first run.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/World.h"

using namespace engine;

namespace {

// One step's readings, copied out because the next step changes what Input reports.
struct FrameState {
    bool down, held, up;
    float mouseX;
};

// Twenty steps of 0.02 s reach t = 0.40, past the last event at 0.30, so the script can finish. An
// event shows in the first step at or after its time: the press at 0.05 appears at 0.06.
TEST(InputTest, ScriptDrivesThePointerLikeAFinger) {
    World world;
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(R"([
        {"t": 0.05, "press": [100, 200]},
        {"t": 0.10, "move": [160, 200], "duration": 0.05},
        {"t": 0.20, "release": true},
        {"t": 0.25, "key": "A", "down": true},
        {"t": 0.30, "key": "A", "down": false}
    ])",
                             error))
        << error;
    world.GetInput().SetScript(std::move(script));
    std::vector<FrameState> frames;
    for (int i = 0; i < 20; ++i) {
        world.Step(0.02f);
        const Input& in = world.GetInput();
        // Entry i is taken after step i + 1, so frames[2] is t = 0.06 and frames[9] is t = 0.20.
        frames.push_back({in.PointerDown(), in.PointerHeld(), in.PointerUp(), in.GetAxis("Mouse X")});
    }
    const Input& in = world.GetInput();
    // Frame 3 (t = 0.06) presses; the glide runs over t = 0.10 .. 0.15; frame 10 (t = 0.20) releases.
    EXPECT_TRUE(frames[2].down && frames[2].held);
    EXPECT_FALSE(frames[1].held);
    // Down marks only the step of the press, while held lasts until the release.
    EXPECT_TRUE(frames[3].held && !frames[3].down);
    EXPECT_TRUE(frames[9].up && !frames[9].held);
    EXPECT_FALSE(frames[10].up);
    // The glide from x = 100 to x = 160 is spread over several steps, so only the sum is fixed,
    // however the steps cut it. The jump to the pressed point must add nothing, or the total would
    // exceed 60.
    float dragged = 0;
    for (const auto& f : frames)
        dragged += f.mouseX;
    EXPECT_NEAR(dragged, 60 * in.sensitivity, 1e-3);  // 60 px of movement in all
    EXPECT_FLOAT_EQ(in.PointerPosition().x, 160);
    EXPECT_TRUE(world.GetInput().ScriptFinished());
}

// Live calls show at the next step. Down is true for one step, held stays true over further steps
// without another call, and up appears in the step after ReleaseKey.
TEST(InputTest, KeysAndAPressReleasedWithinOneFrame) {
    World world;
    Input& in = world.GetInput();
    in.PressKey("A");
    world.Step(0.02f);
    EXPECT_TRUE(in.KeyDown("A") && in.KeyHeld("A"));
    world.Step(0.02f);
    EXPECT_FALSE(in.KeyDown("A"));
    EXPECT_TRUE(in.KeyHeld("A"));
    in.ReleaseKey("A");
    world.Step(0.02f);
    EXPECT_TRUE(in.KeyUp("A"));
    // A tap shorter than a frame still shows as down and up in the same frame.
    in.PressPointer({5, 5});
    in.ReleasePointer();
    world.Step(0.02f);
    EXPECT_TRUE(in.PointerDown() && in.PointerUp());
}

// One refused timeline. The text is a std::string because the LongText case is put together at run
// time.
struct BadTimeline {
    const char* name;
    std::string text;
    const char* fault;  // what the message says, location included
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// object's raw bytes.
void PrintTo(const BadTimeline& c, std::ostream* os) {
    *os << c.name;
}

class BadTimelineTest : public ::testing::TestWithParam<BadTimeline> {};

// The fault need only be part of the message. A refused script must hold no events, even when
// earlier ones in the array were good, as in UnknownKind. The length limit keeps a message from
// echoing its input, such as the 70000 characters of LongText.
TEST_P(BadTimelineTest, IsRefusedWithTheLocationNamed) {
    const BadTimeline& c = GetParam();
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.text, error));
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    EXPECT_TRUE(script.events.empty());
    EXPECT_LT(error.size(), 400u) << error;
}

// Text that breaks JSON itself is located by line and column, other faults by a path: /0/press/0
// is the first number of the first event's press. In DuplicateKey, column 40 is the closing quote
// of the second "t" in the second object; the "t" in the first object does not count. HugePoint's
// 1e308 fits a double but not a float, while 1e999 in NumberOverflow fits neither and fails while
// parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTimelineTest,
    ::testing::Values(
        BadTimeline{"NotJson", "{", "malformed JSON at line 1, column 2"},
        BadTimeline{"NotAnArray", "{}", "expected an array of events"},
        BadTimeline{"DuplicateKey", R"([{"t": 1, "press": [1, 2]}, {"t": 1, "t": 2, "release": true}])",
                    "line 1, column 40: duplicate key \"t\" in one object"},
        BadTimeline{"NoTime", R"([{"press": [1, 2]}])", "/0: needs \"t\""},
        BadTimeline{"NegativeTime", R"([{"t": -1, "release": true}])",
                    "/0/t: expected a time in seconds (0 or more)"},
        BadTimeline{"TimeIsText", R"([{"t": "1", "release": true}])", "/0/t: expected a time"},
        BadTimeline{"ShortPoint", R"([{"t": 0, "press": [1]}])", "/0/press: expected a screen point [x, y]"},
        BadTimeline{"HugePoint", R"([{"t": 0, "press": [1e308, 2]}])",
                    "/0/press/0: expected a number of pixels within the range of a float, got 1e+308"},
        BadTimeline{"UnknownKind", R"([{"t": 0, "release": true}, {"t": 1, "wave": true}])",
                    "/1/wave: unknown key"},
        BadTimeline{"UnknownKey", R"([{"t": 0, "press": [1, 2], "pressure": 3}])",
                    "/0/pressure: unknown key"},
        BadTimeline{"NoKind", R"([{"t": 0}])", "/0: needs one of"},
        BadTimeline{
            "PressAndRelease", R"([{"t": 0, "press": [1, 2], "release": true}])",
            "/0: an event is one of press, move, release, key or screen; this one has both \"press\" and "
            "\"release\""},
        BadTimeline{"ScreenOfOneSide", R"([{"t": 0, "screen": [540]}])",
                    "/0/screen: expected a screen size [width, height]"},
        BadTimeline{"ScreenOfNoPixels", R"([{"t": 0, "screen": [0, 960]}])",
                    "/0/screen/0: expected a whole number of pixels from 1 to 16384, got 0"},
        BadTimeline{"ScreenOfHalfPixels", R"([{"t": 0, "screen": [540, 960.5]}])",
                    "/0/screen/1: expected a whole number of pixels"},
        BadTimeline{"ScreenTooBig", R"([{"t": 0, "screen": [540, 20000]}])",
                    "/0/screen/1: expected a whole number of pixels from 1 to 16384, got 20000"},
        BadTimeline{"ReleaseFalse", R"([{"t": 0, "release": false}])", "/0/release: expected true"},
        BadTimeline{"KeyWithoutDown", R"([{"t": 0, "key": "A"}])", "/0: a key event needs \"down\""},
        BadTimeline{"DownNotBoolean", R"([{"t": 0, "key": "A", "down": 1}])",
                    "/0/down: expected true or false"},
        BadTimeline{"EmptyKey", R"([{"t": 0, "key": "", "down": true}])", "/0/key: expected a key name"},
        BadTimeline{"NegativeDuration", R"([{"t": 0, "move": [1, 2], "duration": -2}])",
                    "/0/duration: expected a number of seconds"},
        BadTimeline{"DurationOnPress", R"([{"t": 0, "press": [1, 2], "duration": 1}])",
                    "/0/duration: only a move has a duration"},
        BadTimeline{"LongText",
                    (std::string(R"([{"t": 0, "key": ")") + std::string(70000, 'k') + "\", \"down\": true}]"),
                    "past the limit of 65536 bytes"},
        BadTimeline{"NumberOverflow", R"([{"t": 1e999, "release": true}])",
                    "malformed JSON at line 1, column 8: number overflow parsing '1e999'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The kind of file has to be settled before reading: /dev/zero never ends, so a loader that simply
// read it would not return.
TEST(InputTest, TimelineFilesMustBeSmallRegularFiles) {
    const struct {
        const char* path;
        const char* fault;
    } cases[] = {
        {"/nonexistent/timeline.json", "/nonexistent/timeline.json: missing file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {"/tmp", "/tmp: is a folder"},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.LoadFile(c.path, error));
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.path << " -> " << error;
    }
    // Past the size limit: refused from its size, not read.
    const std::string big = (std::filesystem::temp_directory_path() /
                             ("vellicor-big-timeline-" + std::to_string(getpid()) + ".json"))
                                .string();
    {
        // The inner block closes the stream, so the whole file is on disk before LoadFile looks at
        // its size. The process id in the name keeps runs at the same time from sharing a file.
        std::ofstream out(big);
        out << "[";
        // 5 << 20 is 5242880 blanks, which with the brackets makes 5242882 bytes, above the limit
        // of 4194304. The content is still valid JSON, an empty array.
        out << std::string(5u << 20, ' ');
        out << "]";
    }
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.LoadFile(big, error));
    EXPECT_NE(error.find("bytes, past the limit of 4194304 bytes"), std::string::npos) << error;
    // The checks above are EXPECTs, so a failure still reaches this removal.
    std::filesystem::remove(big);
}

}  // namespace

namespace {

// What a frame saw of the pointer, to compare a run with its replay.
struct Seen {
    bool down, held, up;
    engine::Vec2 position;
    // Compares member by member, with no tolerance added for the position.
    bool operator==(const Seen&) const = default;
};

// Feeds, samples and notes each frame in that order, so what is fed for frame f shows in entry f.
// The time is built by the same additions on each call, which gives a recording and its replay
// identical sample times. An empty feed is skipped.
std::vector<Seen> Drive(engine::Input& input, const std::function<void(int)>& feed, int frames) {
    std::vector<Seen> seen;
    double t = 0;
    for (int f = 0; f < frames; ++f) {
        if (feed) feed(f);
        t += 1.0 / 60.0;
        input.Sample(t);
        seen.push_back(
            {input.PointerDown(), input.PointerHeld(), input.PointerUp(), input.PointerPosition()});
    }
    return seen;
}

}  // namespace

TEST(InputRecording, ARecordedSessionReplaysFrameForFrame) {
    engine::Input live;
    live.StartRecording();
    // Covers a press, a drag, a key held during the drag, a release and a short tap. Positions
    // such as 200.5 - f * 3.3 are not round numbers, so the recorded text must keep enough digits
    // to give them back. Seen has no key fields, so the key events are only shown to parse and be
    // used up.
    const auto feed = [&](int f) {
        if (f == 3) live.PressPointer({100.25f, 200.5f});
        if (f > 3 && f < 20) live.MovePointer({100.25f + f * 7.125f, 200.5f - f * 3.3f});
        if (f == 12) live.PressKey("A");
        if (f == 14) live.ReleaseKey("A");
        if (f == 20) live.ReleasePointer();
        if (f == 21) {  // a tap inside one frame
            live.PressPointer({5, 6});
            live.ReleasePointer();
        }
    };
    // The screen as each frame about to be sampled sees it: turned on frame 8, the same on 9.
    std::vector<std::array<int, 3>> screens;  // frame, width, height
    // RecordScreen is called on every frame, but only a changed size may be recorded: the replay
    // expects two entries from thirty calls.
    const auto feedAndScreen = [&](int f) {
        feed(f);
        const std::pair<int, int> size = f < 8 ? std::pair(540, 960) : std::pair(960, 540);
        live.RecordScreen(size.first, size.second);
    };
    const std::vector<Seen> original = Drive(live, feedAndScreen, 30);

    engine::InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(live.RecordedTimeline(), error)) << error << "\n" << live.RecordedTimeline();
    ASSERT_TRUE(script.FirstScreen());
    EXPECT_EQ(script.FirstScreen()->width, 540);
    EXPECT_EQ(script.FirstScreen()->height, 960);
    engine::Input replay;
    replay.SetScript(script);
    int frame = 0;
    // Drive's feed sets `frame` before each Sample, so a size applied during that Sample is noted
    // with the right frame number.
    replay.onScreen = [&](int w, int h) { screens.push_back({frame, w, h}); };
    EXPECT_EQ(Drive(
                  replay, [&](int f) { frame = f; }, 30),
              original);
    EXPECT_TRUE(replay.ScriptFinished());
    // Applied in the frames that recorded them, once each.
    EXPECT_EQ(screens, (std::vector<std::array<int, 3>>{{0, 540, 960}, {8, 960, 540}}));
}

// The press is sampled before recording starts and must stay out. The release is queued
// afterwards, yet counts only once Sample(0.2) gives it a time.
TEST(InputRecording, NothingIsRecordedUntilAsked) {
    engine::Input input;
    input.PressPointer({1, 2});
    input.Sample(0.1);
    EXPECT_EQ(input.RecordedCount(), 0u);
    input.StartRecording();
    input.ReleasePointer();
    EXPECT_EQ(input.RecordedCount(), 0u) << "stamped by the frame that samples it";
    input.Sample(0.2);
    EXPECT_EQ(input.RecordedCount(), 1u);
}
