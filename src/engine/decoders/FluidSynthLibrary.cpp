#include "engine/decoders/FluidSynthLibrary.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace tr::engine {
namespace {

FluidSynthApi api;
const FluidSynthApi* opened = nullptr;

const FluidSynthApi* load() {
    const std::string name = TR_FLUIDSYNTH_LIBRARY; // its versioned name, found by the build
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        std::fprintf(stderr, "FluidSynth could not be loaded (%s): MIDI songs do not play.\n",
                     why ? why : name.c_str());
        return nullptr;
    }
    FluidSynthApi loaded;
    bool complete = true;
#define TR_FLUIDSYNTH_LOOKUP(function)                                                             \
    loaded.function = reinterpret_cast<decltype(&::function)>(dlsym(library, #function));          \
    complete = complete && loaded.function;
    TR_FLUIDSYNTH_FUNCTIONS(TR_FLUIDSYNTH_LOOKUP)
#undef TR_FLUIDSYNTH_LOOKUP
    if (!complete) {
        std::fprintf(stderr,
                     "FluidSynth could not be loaded (%s lacks a function this player "
                     "calls): MIDI songs do not play.\n",
                     name.c_str());
        dlclose(library);
        return nullptr;
    }
    // Found through the library: the runtime it brought is not in the global scope.
    loaded.omp_set_num_threads =
        reinterpret_cast<void (*)(int)>(dlsym(library, "omp_set_num_threads"));
    // The library stays loaded for the life of the process.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        loaded.fluid_set_log_function(level, nullptr, nullptr);
    api = loaded;
    return &api;
}

} // namespace

const FluidSynthApi* openFluidSynth() {
    static std::once_flag once;
    std::call_once(once, [] { opened = load(); });
    return opened;
}

const FluidSynthApi& fluid() {
    return api;
}

} // namespace tr::engine
