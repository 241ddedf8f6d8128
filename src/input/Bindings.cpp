#include "input/Bindings.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "input/Lifecycle.hpp"

#include <cmath>
#include <stdexcept>

namespace tr {
namespace {

constexpr const char* kCaptions[] = {
    "Next Song:",           "Previous Song:",
    "Play\\Pause:",         "Stop\\Start Music:",
    "Volume Toggle:",       "Next Sound Font:",
    "Previous Sound Font:", "Favorite Count Up:",
    "Favorite Count Down:", "Quit:",
    "Joysitck Toggle:",     "Volume Up:",
    "Volume Down:",         "Music Home Button:",
    "Next Radio Station",   "Previous Radio Station:",
    "Key Bind 1:",          "Key Bind 2:",
    "Key Bind 3:",          "Key Bind 4:",
};

struct BadField : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const Json& field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        throw BadField(std::string("key '") + key + "' not found");
    return *it;
}

// A number as the stored file may hold it: integer, unsigned, 0 or 1 for a boolean, or a float
// cut to its whole part. Values outside [low, high] read as `outside`.
int32_t numberField(const Json& object, const char* key, double low, double high, int32_t outside) {
    const Json& v = field(object, key);
    double d = 0;
    if (v.is_boolean())
        d = v.get<bool>() ? 1 : 0;
    else if (v.is_number_unsigned())
        d = static_cast<double>(v.get<uint64_t>());
    else if (v.is_number_integer())
        d = static_cast<double>(v.get<int64_t>());
    else if (v.is_number_float())
        d = std::trunc(v.get<double>());
    else
        throw BadField(std::string("type must be number, but is ") + v.type_name());
    if (!(d >= low && d <= high))
        return outside;
    return static_cast<int32_t>(d);
}

bool boolField(const Json& object, const char* key) {
    const Json& v = field(object, key);
    if (!v.is_boolean())
        throw BadField(std::string("type must be boolean, but is ") + v.type_name());
    return v.get<bool>();
}

HotkeyBinding bindingFrom(const Json& object) {
    if (!object.is_object())
        throw BadField(std::string("type must be object, but is ") + object.type_name());
    HotkeyBinding b;
    b.vkKey = numberField(object, "vkKey", 0, 255, 0);
    b.ctrl = boolField(object, "ctrl");
    b.alt = boolField(object, "alt");
    b.shift = boolField(object, "shift");
    // A controller number no controller has reads as none.
    b.gameControllerButton = numberField(object, "gameControllerButton", -1, 255, -1);
    b.gameControllerTrigger = numberField(object, "gameControllerTrigger", -1, 255, -1);
    return b;
}

enum class LoadResult { Loaded, CannotOpen, Unreadable };

// Start-up reads the bindings twice and the options window once more: a file that cannot be
// read is reported once a run. The user's file is copied aside, as the next save replaces it;
// the shipped copy is never written.
void reportUnreadable(App& app, const std::string& path, const std::string& reason, bool shipped) {
    if (!app.input.reportedUnreadable.insert(path).second)
        return;
    const std::string why = reason + "; the bindings in use are kept";
    if (shipped)
        logErr("The hotkey bindings file " + path + " cannot be read (" + why + ")");
    else
        reportUnreadableFile("The hotkey bindings file", path, why);
}

LoadResult loadBindings(App& app, const std::string& path, bool shipped) {
    StoredText stored = readStoredText(path);
    if (stored.status == ReadStatus::CannotOpen) {
        logErr("Unable to open file for reading: " + path);
        return LoadResult::CannotOpen;
    }
    std::string error = stored.error;
    std::vector<HotkeyBinding> list;
    if (stored.ok() && parseHotkeyBindings(stored.text, list, error)) {
        app.input.bindings = std::move(list);
        return LoadResult::Loaded;
    }
    reportUnreadable(app, path, error, shipped);
    return LoadResult::Unreadable;
}

} // namespace

HotkeyBinding bindingOf(const App& app, int action) {
    const auto& list = app.input.bindings;
    if (action < 0 || static_cast<size_t>(action) >= list.size())
        return HotkeyBinding{};
    return list[static_cast<size_t>(action)];
}

const char* actionCaption(int action) {
    if (action < 0 || action >= static_cast<int>(std::size(kCaptions)))
        return "";
    return kCaptions[action];
}

std::string formatHotkeyBindings(const std::vector<HotkeyBinding>& list) {
    if (list.empty())
        return dumpJson(Json());
    Json array = Json::array();
    for (const HotkeyBinding& b : list)
        array.push_back({{"vkKey", b.vkKey},
                         {"ctrl", b.ctrl},
                         {"alt", b.alt},
                         {"shift", b.shift},
                         {"gameControllerButton", b.gameControllerButton},
                         {"gameControllerTrigger", b.gameControllerTrigger}});
    return dumpJson(array);
}

bool parseHotkeyBindings(const std::string& text, std::vector<HotkeyBinding>& list,
                         std::string& error) {
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        error = "not JSON";
        return false;
    }
    if (root.is_null()) {
        list.clear();
        return true;
    }
    if (!root.is_array()) {
        error = std::string("type must be array, but is ") + root.type_name();
        return false;
    }
    std::vector<HotkeyBinding> read;
    read.reserve(root.size());
    try {
        for (const Json& element : root)
            read.push_back(bindingFrom(element));
    } catch (const BadField& e) {
        error = "binding " + std::to_string(read.size()) + ": " + e.what();
        return false;
    }
    list = std::move(read);
    return true;
}

bool loadHotkeyBindings(App& app, const std::string& path) {
    return loadBindings(app, path, false) == LoadResult::Loaded;
}

bool saveHotkeyBindings(const App& app, const std::string& path) {
    if (!writeFileAtomic(path, formatHotkeyBindings(app.input.bindings))) {
        logErr("Unable to open file for writing: " + path);
        return false;
    }
    return true;
}

void loadHotkeyBindingsWithFallback(App& app) {
    // The shipped copy stands in only for a data folder that has none: a stored file that
    // cannot be read keeps the bindings in use rather than the shipped ones.
    if (loadBindings(app, joinPath(app.paths.dataFolder, "hotkeyConfig.json"), false) ==
        LoadResult::CannotOpen)
        loadBindings(app, joinPath(app.paths.workingDirectory, "hotkeyConfig.json"), true);
}

} // namespace tr
