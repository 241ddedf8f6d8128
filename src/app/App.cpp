#include "app/App.hpp"

namespace tr {

App::App(UiService& uiService, std::string workingDirectory, std::optional<uint32_t> seed)
    : ui(uiService), random(seed ? RandomSources(*seed) : RandomSources()) {
    paths.workingDirectory = std::move(workingDirectory);
}

App::~App() {
    workers.requestStop();
    workers.joinAll();
}

} // namespace tr
