#include "app/App.hpp"
#include "audio/Lifecycle.hpp"

namespace tr {

// The equaliser settings come with the equaliser; until then the music plays flat.
void loadEqSettings(App&) {}

} // namespace tr
