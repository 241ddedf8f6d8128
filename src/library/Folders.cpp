#include "library/Folders.hpp"

#include "app/App.hpp"

#include <algorithm>

namespace tr {

FolderAdd addFolder(std::vector<std::string>& list, const std::string& folder) {
    if (folder.empty())
        return FolderAdd::Empty;
    if (std::find(list.begin(), list.end(), folder) != list.end())
        return FolderAdd::AlreadyAdded;
    list.push_back(folder);
    return FolderAdd::Added;
}

bool libraryChanging(const App& app) {
    return app.library.libraryEditPending;
}

} // namespace tr
