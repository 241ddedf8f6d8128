#pragma once
// Folder and file paths. A stored file's path is its folder, "/", and its name.

#include <string>
#include <string_view>

namespace tr {

std::string joinPath(std::string_view folder, std::string_view name);

// The user's Documents folder: XDG_DOCUMENTS_DIR (environment, then user-dirs.dirs), else
// $HOME/Documents. Empty when there is no home.
std::string documentsFolder();
// The user's Music folder the same way (XDG_MUSIC_DIR, else $HOME/Music). Empty when there is no
// home, or when the user's music directory is set to the home folder itself.
std::string musicFolder();

std::string currentDirectory();

// The folder of the running program (from /proc/self/exe); empty when it cannot be read.
std::string programFolder();

// The folder that holds the shipped defaults (the default settings, station list and bindings,
// the textures, the demo music): the first of these that holds "MusicSettings.json" and a
// "textures" folder — the current directory (a working folder laid out by the run script), the
// program's own folder, "../share/tarrowmere-radio" beside it (an installed or relocated
// program), `installedFolder` (the data folder of the install prefix built in) — else the
// current directory.
std::string shippedDefaultsFolder(const std::string& currentFolder, const std::string& program,
                                  const std::string& installedFolder);
std::string shippedDefaultsFolder();

// The parent folder of `path` ("" for a bare name).
std::string parentFolder(std::string_view path);

} // namespace tr
