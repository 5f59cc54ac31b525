#pragma once
// Content assets by resource path: "Levels/Level_3" is the file Levels/Level_3.json under the
// content root. Loaded assets are shared and cached; a broken or missing one is reported once
// (file, JSON location, fault) and loads as null. Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/core/DataAsset.h"

namespace engine {

class Template;

class Resources {
  public:
    // The content root. Default: $VELLICOR_CONTENT if set, else the build's content folder.
    // Changing it empties the cache.
    static void SetRoot(const std::filesystem::path& root);
    static const std::filesystem::path& Root();

    // A Template, or any registered DataAsset type (or DataAsset itself). Null when the file
    // is missing, broken, refused or of another type.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        using U = std::remove_const_t<T>;
        if constexpr (std::is_same_v<U, Template>) {
            return LoadTemplate(path);
        } else {
            static_assert(std::is_base_of_v<DataAsset, U>, "Resources loads templates and data assets");
            return std::static_pointer_cast<U>(
                LoadDataAsset(path, detail::FieldTypeName<U>(), &detail::IsDataAssetOfType<U>));
        }
    }
    static std::shared_ptr<Template> LoadTemplate(std::string_view path);
    static std::shared_ptr<DataAsset> LoadDataAsset(std::string_view path, const char* typeName,
                                                    bool (*accepts)(const DataAsset*));

    // Checks a resource path: relative, '/'-separated, no "." or "..", no backslash, no NUL.
    static bool CheckPath(std::string_view path, std::string& fault);
    // The file a resource path names (".json" added unless present), which must exist and,
    // with symbolic links resolved, lie under the root.
    static bool ResolvePath(std::string_view path, std::filesystem::path& file, std::string& fault);
    // Reads a content file's text; `fault` names the file and the reason.
    static bool ReadText(std::string_view path, std::string& text, std::string& fault);
    // "Levels/Level_3.json": how messages name a resource's file.
    static std::string FileName(std::string_view path);

    static std::string PathOf(const Template& asset);
    static std::string PathOf(const DataAsset& asset) { return asset.AssetPath(); }

    // Forgets every cached asset and every reported failure.
    static void Clear();

    // A content file was saved: reads it again. When it loads cleanly, a material takes its new
    // fields in place (whatever shares it shows them at once: kInPlace); for anything else every
    // cached asset is forgotten (templates hold copies of the templates they instance), so what
    // is built next reads the files again (kReloaded). When it does not load, the cache is left
    // as it was, the faults are logged and `fault` holds the first (kBroken).
    enum class Reloaded { kInPlace, kReloaded, kBroken };
    static Reloaded Reload(std::string_view path, std::string& fault);

    // Checking content (vellicor check): a load logs every fault it finds, not only the first,
    // and bound calls must name calls their targets register. Broken assets still load as null.
    static void SetCheckMode(bool on);
    static bool CheckMode();
};

}  // namespace engine
