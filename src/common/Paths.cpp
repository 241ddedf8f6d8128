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

std::string documentsFromUserDirs() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string config = configHome && *configHome ? configHome : homeFolder() + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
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

} // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out += name;
    return out;
}

std::string documentsFolder() {
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env)
        return expandHome(env);
    std::string fromFile = documentsFromUserDirs();
    if (!fromFile.empty())
        return fromFile;
    std::string home = homeFolder();
    return home.empty() ? "" : home + "/Documents";
}

std::string currentDirectory() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? "." : p.string();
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
