#include "app/App.hpp"

#include "audiobooks/Playback.hpp"

namespace tr {

App::App(UiService& uiService, std::string workingDirectory, std::optional<uint32_t> seed)
    : ui(uiService), random(seed ? RandomSources(*seed) : RandomSources()) {
    paths.workingDirectory = std::move(workingDirectory);
    audio.releaseBook = [this] { stopAudioBook(*this); };
}

App::~App() {
    workers.requestStop();
    workers.joinAll();
}

} // namespace tr
