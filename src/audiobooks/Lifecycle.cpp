#include "audiobooks/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the audiobook library is built.
bool loadAudioBookLibrary(App&, const std::string&) {
    return false;
}
void rebuildAudioBookIndexes(App&) {}
void saveAudioBookLibrary(App&, const std::string&) {}

} // namespace tr
