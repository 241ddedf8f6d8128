#include "common/Paths.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tr {
namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// Expands "$HOME" at the start of a user-dirs.dirs value.
std::string expandHome(std::string value) {
    if (value.rfind("$HOME", 0) == 0)
        value = homeFolder() + value.substr(5);
    return value;
}

std::string fromUserDirs(const std::string& name) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string config = configHome && *configHome ? configHome : homeFolder() + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = name + "=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return expandHome(value);
    }
    return "";
}

// The environment, then user-dirs.dirs, then $HOME/<fallback>.
std::string userFolder(const char* name, const char* fallback) {
    if (const char* env = std::getenv(name); env && *env)
        return expandHome(env);
    std::string fromFile = fromUserDirs(name);
    if (!fromFile.empty())
        return fromFile;
    std::string home = homeFolder();
    return home.empty() ? "" : home + "/" + fallback;
}

} // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out += name;
    return out;
}

std::string documentsFolder() {
    return userFolder("XDG_DOCUMENTS_DIR", "Documents");
}

std::string musicFolder() {
    std::string music = userFolder("XDG_MUSIC_DIR", "Music");
    // A user directory set to the home folder itself means "none".
    while (music.size() > 1 && music.back() == '/')
        music.pop_back();
    std::string home = homeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return music == home ? "" : music;
}

std::string currentDirectory() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? "." : p.string();
}

std::string programFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "" : exe.parent_path().string();
}

std::string shippedDefaultsFolder(const std::string& currentFolder, const std::string& program,
                                  const std::string& installedFolder) {
    auto holdsDefaults = [](const std::string& folder) {
        std::error_code ec;
        return !folder.empty() &&
               std::filesystem::is_regular_file(joinPath(folder, "MusicSettings.json"), ec) &&
               std::filesystem::is_directory(joinPath(folder, "textures"), ec);
    };
    const std::string besideProgram =
        program.empty() ? "" : joinPath(parentFolder(program), "share/tarrowmere-radio");
    for (const std::string& folder : {currentFolder, program, besideProgram, installedFolder})
        if (holdsDefaults(folder))
            return folder;
    return currentFolder;
}

std::string shippedDefaultsFolder() {
#ifdef TR_INSTALLED_DATA_DIR
    const std::string installed = TR_INSTALLED_DATA_DIR;
#else
    const std::string installed;
#endif
    return shippedDefaultsFolder(currentDirectory(), programFolder(), installed);
}

std::string parentFolder(std::string_view path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return "";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

} // namespace tr
