#pragma once
// The check of the library's song files, whose findings the selection (which reads no file)
// and the loader share: AudioState::loader holds the files set aside.

#include "library/Library.hpp"

#include <cstdint>

namespace tr {

struct App;

// Checks on a worker that the library's song files exist; the missing ones are set aside like
// files that failed to open (one line says how many), so the selection, which reads no file,
// leaves them out. Started by a load when the library's song count differs from the last
// check's, and when a picked file turned out missing. User-interface thread.
void checkSongFiles(App& app);

// The number of songs in the library; a load starts a new check when it differs from the last
// check's.
std::int64_t librarySongCount(const Library& library);

} // namespace tr
