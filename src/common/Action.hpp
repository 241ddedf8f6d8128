#pragma once
// Everything the user can ask of the player from a menu item, a hotkey, a panel control, a game
// controller or a companion command, by name. One input may reach an action that another input
// reaches too; what each action does is written once, in `perform` (app/Actions.hpp) and, for
// the panel's own view actions, in `performPanelAction` (display/Controls.hpp). The tables that
// map inputs to actions are data beside each input.
//
// Plain vocabulary: this header includes nothing, so every layer may name an action.

namespace tr {

enum class Action {
    None,

    // Music playback.
    NextSong,          // changeSong
    PreviousSong,      // previousSong
    TogglePause,       // togglePause
    ToggleAudio,       // stop or start the music
    NewSongNow,        // a new song of the current station at once (startPlayback)
    RestartAudio,      // release the audio, initialise it again and start playing
    StopAudio,         // stop every stream and release the audio
    NextSoundfont,     // nextSoundfont
    PreviousSoundfont, // previousSoundfont
    NextStation,       // nextStation
    PreviousStation,   // previousStation
    FavoriteUp,        // the current song's favourite count up (FavoriteCommands)
    FavoriteDown,      // the current song's favourite count down
    VolumeStepUp,      // the volume level + 0.05, latched until the keys are released
    VolumeStepDown,    // the volume level - 0.05, latched
    Home,              // the home action: unwind the view one step

    // Audiobooks.
    UpdateAudioBooks, // rescan the registered audiobook folders
    SleepTimer15,     // the audiobook sleep timer
    SleepTimer30,
    SleepTimer60,
    SleepAtChapterEnd,
    SleepTimerOff,

    // The companion game.
    LaunchCompanion,         // write the sync files, then start the game
    LaunchCompanionByHotkey, // the companion's own hotkey
    MergeCompanionFavorites,
    SyncCompanion,

    // Game controllers.
    ReopenControllers, // close every controller and open the connected ones again

    // Windows and the way out.
    OpenLibraryFolders,
    OpenInternetFolder,
    OpenRadioOptions,
    OpenFavoriteOptions,
    OpenHotkeyOptions,
    OpenVisualOptions,
    OpenEqualizer,
    OpenCustomStationEditor,
    OpenSongInformation,
    OpenAbout,
    OpenUpdate,
    ExitFromMenu,   // stop timers 1 to 3, save, quit
    ExitFromHotkey, // save, stop timers 1 to 3, quit
    PowerOff,       // save, stop timers 1 to 4, quit (the panel's power control, the close box)

    // The panel's actions (the shared action set 0 to 11 comes first, in its order).
    PanelPlayPause,       // the audiobook while it has the controls, else togglePause
    PanelNextSong,        // the next audiobook file, else changeSong outside internet radio
    PanelPreviousSong,    // the previous audiobook file, else previousSong outside internet radio
    ToggleShuffle,        // flip shuffle
    PanelPreviousStation, // previousStation, or leave the directory results
    PanelNextStation,     // nextStation, or leave the directory results
    ToggleRadioRotation,  // the current playlist in or out of the internet-radio rotation
    ToggleVolumeMode,     // the High/Low volume toggle
    PageBack,
    PageForward,
    ToggleMixScreen, // the mix screen in place of the now-playing screen
    RandomColors,    // a random colour scheme
    DarkMode,        // the "Midnight" scheme and the frame toggled
    ToggleSearchChooser,
    ToggleAudioBookBrowser,
    AudioBookVolumeMode, // in the browser: in-progress books only; else the audiobook controls
    InProgressBooks,
    AllBooks,
    CloseBrowser,
    BrowserUp,       // the audiobook browser one level up
    PanelVolumeDown, // the level of the current toggle position - 0.005 (or the book's)
    PanelVolumeUp,
    SlowerBook, // playback speed - 1 %
    FasterBook, // playback speed + 1 %
    ToggleHelp, // tooltips on or off
    SkipBookForward,
    ToggleBookPause,
    SkipBookBack,
    ToggleRealTimeVolume,
    PlayLastBook, // the last-played audiobook file, when no audiobook plays
};

} // namespace tr
