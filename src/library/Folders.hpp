#pragma once
// The registered folder lists (music folders, audiobook folders) as the library folders window
// edits them. Folders compare as the file system names them: byte for byte. Main thread only.

#include <string>
#include <vector>

namespace tr {

struct App;

enum class FolderAdd { Empty, AlreadyAdded, Added };

// Appends `folder` to `list` unless it is empty or already listed.
FolderAdd addFolder(std::vector<std::string>& list, const std::string& folder);

// The library folders window is changing the library (a folder was removed and the window is
// still open).
bool libraryChanging(const App& app);

} // namespace tr
