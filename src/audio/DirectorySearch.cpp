#include "audio/DirectorySearch.hpp"

#include "app/App.hpp"
#include "audio/Sequencer.hpp"
#include "stations/Tuning.hpp"

#include <mutex>

namespace tr {

void playDirectoryResult(App& app, std::vector<DirectoryStation> results, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= results.size())
        return;
    {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults = std::move(results);
    }
    tune(app, Tuning::directoryResult(index));
    changeSong(app);
}

} // namespace tr
