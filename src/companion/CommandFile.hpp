#pragma once
// The command file channel with the companion game: the game drops commands into commands.txt
// in its folder, the player runs and empties it, and publishes what it plays in songInfo.txt
// (companion/SongInfo.hpp). User-interface thread only.

#include <string>
#include <string_view>

namespace tr {

struct App;

// The game's folder, or "." (the working directory) when it is unknown.
std::string channelFolder(const App& app);

// Reads commands.txt whole, empties it, then runs its lines in file order. A missing file is
// neither created nor emptied. Does nothing while the commands of an earlier poll still run
// (a message box opened by one of them runs its own event loop).
void pollCommandFile(App& app);

// One line of commands.txt: a command word (exact, case-sensitive) and its arguments, split at
// white space. An unknown command or an argument that is not a finite number of the required
// kind does nothing.
void executeCommandLine(App& app, std::string_view line);

// Timer 3's companion duty: the commands, then the song information file. The caller checks
// that the link is on and the library usable.
void runCommandChannel(App& app);

} // namespace tr
