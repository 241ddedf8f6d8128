#include "ui/RunApplication.hpp"

#include <SDL2/SDL_hints.h>

int main(int argc, char** argv) {
    // Before any SDL initialisation: SDL must not take SIGINT and SIGTERM from the player.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return tr::runApplication(argc, argv);
}
