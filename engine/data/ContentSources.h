#pragma once
// Where a live component's data came from, and writing an edited field back there.
//
// While recording is on (the window turns it on for its inspector), the loader notes for each
// component it builds from a content file the place its fields are read from last: its own
// entry, or the override of it in the file that holds the template instance, the one that
// wins. What a generator builds at load (SplineGeometry's pieces) is marked as such: its data
// is the generator's settings, not a file's entry.
//
// WriteBack puts the current value of each edited field at that place, written as the field
// list writes it, and leaves the rest of the file as it is, byte for byte. Each file is written
// whole or not at all.

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Component;
class SceneObject;

class ContentSources {
  public:
    static void SetRecording(bool on);
    static bool Recording();
    // Forgets every note (a test's fresh start).
    static void Clear();

    // From the loader: `pointer` is the component's fields object in `file` ("Levels/L.json",
    // "/root/children/2/components/0/fields"); the object need not exist in the file yet.
    static void Note(const Component& component, std::shared_ptr<const std::string> file,
                     std::string pointer);
    // From a generator: `root` and everything under it was built by `by` ("SplineGeometry on
    // \"Track\"").
    static void NoteGenerated(const SceneObject& root, std::string by);

    struct Place {
        std::string file;     // as messages name it: "Templates/Runner/Tree.json"
        std::string pointer;  // the fields object in it
    };
    // Where edits of the component would be written; false with `why` when nowhere.
    static bool Where(const Component& component, Place& place, std::string& why);

    struct Edit {
        const Component* component = nullptr;
        std::string field;  // a field of the component itself
    };
    // Writes each edited field's current value into the file its component came from. False
    // with `message` naming the file and the fault when any cannot be written; files written
    // before that stay written. On success `message` says what was written where.
    static bool WriteBack(const std::vector<Edit>& edits, std::string& message);
};

}  // namespace engine
