#include "stations/Sequencer.hpp"

#include "app/App.hpp"

namespace tr {

// Placeholders until the sequencer and the audio slots exist: the station walk and the kind
// draw already call them at the right moments.
void changeSong(App&) {}
void stopAllSlots(App&) {}

} // namespace tr
