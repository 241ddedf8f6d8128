#pragma once
// The SDL2 backend of the pad service: the game-controller subsystem, which needs no window.
// Pads are heard whichever window has the focus (a game's, usually). Starting and stopping
// count only this service's own use of the subsystem, so stopping never ends the audio
// output's use of SDL.

#include "platform/pads/Pads.hpp"

#include <memory>

namespace tr {

std::unique_ptr<PadService> makeSdlPads();

} // namespace tr
