#pragma once
// FluidSynth, opened when the first soundfont or MIDI synth is asked for: a player of MP3s,
// streams and modules never maps the synth and what it brings with it (JACK, readline,
// libinstpatch, Berkeley DB: about 1 MB resident).

#include <fluidsynth.h>

namespace tr::engine {

// The functions the MIDI decoder calls.
#define TR_FLUIDSYNTH_FUNCTIONS(X)                                                                 \
    X(new_fluid_settings)                                                                          \
    X(delete_fluid_settings)                                                                       \
    X(fluid_settings_setint)                                                                       \
    X(fluid_settings_setnum)                                                                       \
    X(fluid_set_log_function)                                                                      \
    X(fluid_is_soundfont)                                                                          \
    X(new_fluid_synth)                                                                             \
    X(delete_fluid_synth)                                                                          \
    X(fluid_synth_sfload)                                                                          \
    X(fluid_synth_write_float)                                                                     \
    X(fluid_synth_noteon)                                                                          \
    X(fluid_synth_noteoff)                                                                         \
    X(fluid_synth_key_pressure)                                                                    \
    X(fluid_synth_cc)                                                                              \
    X(fluid_synth_program_change)                                                                  \
    X(fluid_synth_channel_pressure)                                                                \
    X(fluid_synth_pitch_bend)                                                                      \
    X(fluid_synth_sysex)                                                                           \
    X(fluid_synth_get_active_voice_count)                                                          \
    X(fluid_synth_all_sounds_off)                                                                  \
    X(fluid_synth_system_reset)

struct FluidSynthApi {
#define TR_FLUIDSYNTH_MEMBER(name) decltype(&::name) name = nullptr;
    TR_FLUIDSYNTH_FUNCTIONS(TR_FLUIDSYNTH_MEMBER)
#undef TR_FLUIDSYNTH_MEMBER
    // The OpenMP runtime FluidSynth's soundfont loader runs on (null when it has none): its
    // team threads spin after a load unless the loading thread asks for one thread.
    void (*omp_set_num_threads)(int) = nullptr;
};

// Opens the library on the first call, from any thread (the others wait for it, later calls
// return at once), with FluidSynth's own log lines silenced. Null when it cannot be opened: one
// line on standard error says why, once.
const FluidSynthApi* openFluidSynth();

// The functions, once openFluidSynth has succeeded: every synth and soundfont is made through
// it, so any code holding one may call them.
const FluidSynthApi& fluid();

} // namespace tr::engine
