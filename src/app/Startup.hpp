#pragma once
// The player's start-up and shutdown orders. Both run on the user-interface thread; the window
// layer calls them around its own steps (creating the window, timers, menu, message loop).

#include "app/App.hpp"

namespace tr {

// The build's switches (portable data folder, companion folder mode). Each program links the
// definition made with its own switches (src/app/CMakeLists.txt).
BuildSwitches buildSwitches();

// Chooses and creates the data folder: the working directory in the portable build, else the
// user's Documents folder + "/Tarrowmere Radio v1.1". False (with one line on standard error)
// when it cannot be created: the player cannot go on.
bool settleDataFolder(App& app);

// Loads every stored file and starts audio and playback, in the fixed start-up order. The data
// folder must be settled.
void initializeApplication(App& app);

// Writes every stored file once, in the fixed shutdown order, and releases audio and the
// controllers. A second call does nothing.
void saveAllState(App& app);

} // namespace tr
