#include "library/TypeAhead.hpp"

#include "app/App.hpp"
#include "library/Search.hpp"

namespace tr {
namespace {

TypeAheadState& state(App& app) {
    return app.library.typeAhead;
}

void clearSongResults(App& app) {
    SongSearchState& s = app.stations.search;
    std::lock_guard lock(s.resultsMutex);
    s.results.clear();
}

void clearStationResults(App& app) {
    std::lock_guard lock(app.radio.resultsLock);
    app.radio.directoryResults.clear();
}

} // namespace

std::string searchText(const App& app) {
    const TypeAheadState& t = app.library.typeAhead;
    std::lock_guard lock(t.textMutex);
    return t.text;
}

void setSearchText(App& app, const std::string& text) {
    TypeAheadState& t = state(app);
    std::lock_guard lock(t.textMutex);
    t.text = text.substr(0, TypeAheadState::kMaxText);
    t.emptiedByEnter = false;
}

void startSearchInput(App& app, SearchMode mode) {
    TypeAheadState& t = state(app);
    setSearchText(app, "");
    if (mode == SearchMode::Stations)
        clearStationResults(app);
    else
        clearSongResults(app);
    t.mode.store(mode);
    t.searchBusy.store(mode != SearchMode::Off);
}

bool claimSearchBusy(App& app) {
    bool clear = false;
    return state(app).searchBusy.compare_exchange_strong(clear, true);
}

void releaseSearchBusy(App& app) {
    TypeAheadState& t = state(app);
    t.searchBusy.store(t.mode.load() != SearchMode::Off);
}

void closeSongSearch(App& app) {
    TypeAheadState& t = state(app);
    if (t.mode.load() == SearchMode::Songs) {
        t.mode.store(SearchMode::Off);
        t.searchBusy.store(false);
    }
    setSearchText(app, "");
    clearSongResults(app);
}

void closeStationSearch(App& app) {
    TypeAheadState& t = state(app);
    if (t.mode.load() == SearchMode::Stations) {
        t.mode.store(SearchMode::Off);
        t.searchBusy.store(false);
    }
    setSearchText(app, "");
    clearStationResults(app);
}

std::string searchQueryText(const App& app) {
    return searchText(app);
}

} // namespace tr
