#pragma once
// Gives memory that the program has freed back to the system.
//
// Every song change frees a decoder, its buffers and often a synthesizer, on whichever thread
// last held them; the C library keeps such memory in per-thread pools, so a player that runs for
// hours otherwise grows by what those pools keep (measured: about 20 MB an hour of fast song
// changes). Costs a few milliseconds: call it from a worker, never from the user-interface or
// audio threads.

#include <malloc.h>

namespace tr {

inline void returnFreedMemory() {
    ::malloc_trim(0);
}

} // namespace tr
