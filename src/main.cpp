#include "ui/RunApplication.hpp"

#include <SDL2/SDL_hints.h>

#include <malloc.h>

int main(int argc, char** argv) {
    // At most two heaps, shared by every thread: soundfont synths are built and freed on ever
    // new worker threads, and with a heap per thread each heap kept free megabytes of its own
    // (40 to 110 MB with a large bank in the rotation); shared heaps reuse them.
    mallopt(M_ARENA_MAX, 2);
    // Before any SDL initialisation: SDL must not take SIGINT and SIGTERM from the player.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return tr::runApplication(argc, argv);
}
