#pragma once
// Folder and file paths. A stored file's path is its folder, "/", and its name.

#include <string>
#include <string_view>

namespace tr {

std::string joinPath(std::string_view folder, std::string_view name);

// The user's Documents folder: XDG_DOCUMENTS_DIR (environment, then user-dirs.dirs), else
// $HOME/Documents. Empty when there is no home.
std::string documentsFolder();

std::string currentDirectory();

// The parent folder of `path` ("" for a bare name).
std::string parentFolder(std::string_view path);

} // namespace tr
