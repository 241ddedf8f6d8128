#pragma once
// The type-ahead search's keyboard and search: keys typed anywhere on the desktop (read from the
// global key state) fill the search text (library/TypeAhead.hpp); half a second after the last
// key a worker runs the search of the open mode, over the local library or over the internet
// radio directory. Enter runs it at once.
//
// Threads: pollSearchKeys runs on the user-interface thread; the debounce thread and the Enter
// thread run `runSearch` (started through app.workers).

#include <string>

namespace tr {

struct App;
class KeyService;

// One poll of the keyboard (timer 3, every 30 ms, while a search is open).
void pollSearchKeys(App& app, const KeyService& keys);

// Runs the search of the open mode with `text`: the directory search in station mode, else the
// local song search. Any thread; blocks for as long as the search takes.
void runSearch(App& app, const std::string& text);

} // namespace tr
