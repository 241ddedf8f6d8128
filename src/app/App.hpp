#pragma once
// The application object: every process-wide record of the player, owned in one place and
// passed by reference to the operations that use them. A test builds a fresh App on a temporary
// data folder; nothing of the player lives in globals.

#include "app/Checkpoint.hpp"
#include "app/Settings.hpp"
#include "app/UpdateCheck.hpp"
#include "audio/AudioState.hpp"
#include "audiobooks/AudioBookState.hpp"
#include "common/Random.hpp"
#include "common/Workers.hpp"
#include "companion/CompanionState.hpp"
#include "display/DisplayState.hpp"
#include "input/InputState.hpp"
#include "library/LibraryState.hpp"
#include "radio/RadioState.hpp"
#include "stations/StationsState.hpp"

#include <atomic>
#include <optional>
#include <string>

namespace tr {

class UiService;

struct AppPaths {
    std::string dataFolder;             // every stored file; never ends in a separator
    std::string tarrowmerePath;         // the companion game's folder; empty when unknown
    std::string soundFontDirectoryPath; // searched for .sf2 soundfonts
    std::string workingDirectory;       // holds the shipped defaults; bare file names live here
};

// Fixed when the program is built; never changed at run time.
struct BuildSwitches {
    bool portableVersion = false;
    bool companionFolderMode = false;
};

struct WindowState {
    int clientWidth = 500;
    int clientHeight = 155;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

struct App {
    // `workingDirectory` stands for the process's current directory. `seed` fixes every random
    // source for tests; without it they are seeded from the system's random device.
    App(UiService& ui, std::string workingDirectory, std::optional<uint32_t> seed = std::nullopt);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    UiService& ui;
    BuildSwitches switches;
    AppPaths paths;
    WindowState window;
    RandomSources random;

    MusicSettings settings;       // the live values
    MusicSettings settingsRecord; // the snapshot read from and written to MusicSettings.json
    bool settingsOwnFile = false; // the settings were read in this run: the exit may save them

    // Switched on only by the companion folder mode.
    bool companionSyncOnStartExit = false;
    bool companionLinkEnabled = false;

    LibraryState library;
    StationsState stations;
    AudioState audio;
    RadioState radio;
    AudioBookState audiobooks;
    InputState input;
    DisplayState display;
    CompanionState companion;

    bool stateSaved = false; // saveAllState has run
    // Set from any thread (a termination signal): start-up stops at its next step.
    std::atomic<bool> exitRequested{false};
    CheckpointState checkpoints;

    // The update check's version file and time limit.
    UpdateSource updateSource;

    // Declared last so that it is destroyed first: every worker has finished before any state
    // it may touch goes away.
    WorkerRegistry workers;
};

} // namespace tr
