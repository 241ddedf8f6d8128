#include "audio/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the audio engine, stream loading and soundfonts are built.
bool startAudio(App&) {
    return true;
}
int findSoundfonts(App&) {
    return 0;
}
bool pickInitialSoundfont(App&) {
    return false;
}
void loadEqSettings(App&) {}
void applyStartupVolume(App&) {}
void startPlayback(App&) {}
void releaseAudio(App&) {}

} // namespace tr
