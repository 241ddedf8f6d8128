#pragma once
// Starting the companion game: the executable "Tarrowmere" in the game's folder, run in that
// folder without a shell. The player goes on playing; nothing waits for the game to end.
// User-interface thread only.

namespace tr {

struct App;

// Menu "Play Tarrowmere": writes the sync files, then starts the game. A failure is one line
// on standard error, "Error launching the game: <reason>". Nothing when the game's folder is
// unknown.
void launchCompanionGame(App& app);

// The launch hotkey, sent by another program: stops the streams, writes the running marker
// and the sync files, starts the game and then the audio again with one new song. With the
// game's folder unknown it is the audio start/stop hotkey.
void companionLaunchHotkey(App& app);

} // namespace tr
