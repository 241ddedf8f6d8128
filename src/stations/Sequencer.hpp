#pragma once
// The playback sequencer: every song change of the program goes through it.
// Main thread only.

namespace tr {

struct App;

// Takes the next pick (history, search result, one-off request or the selection), fades the
// playing item out and loads the pick.
void changeSong(App& app);

// Stops both music slots and stops and frees both tracker slots at once (no fade).
void stopAllSlots(App& app);

} // namespace tr
