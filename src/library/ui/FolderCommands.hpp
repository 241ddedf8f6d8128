#pragma once
// What the library folders window's buttons do, without the window: registering and removing
// music and audiobook folders, rebuilding the library, the soundfont and companion folders.
// Each command acts at once on the process-wide lists and reports through the App's message
// boxes. Main thread only.

#include <string>

namespace tr {

struct App;

// Adds the folder field's text to the music folders ("This directory is already added." when
// listed). True when it was added: the field is then emptied. The library is not rescanned.
bool addMusicFolder(App& app, const std::string& folder);
// The same for the audiobook folders.
bool addAudioBookFolder(App& app, const std::string& folder);

// Rebuilds the library from the music folders (nothing without one): the mix weights of the
// local kinds come back, the cache is saved, play counts and favourites (this run's included)
// are laid back, and playback starts afresh.
void scanMusicFolders(App& app);

// Removes the music folder at `index` and rebuilds the library from the others, keeping their
// play counts and favourites. Playback stops and stays stopped; the library counts as changing
// until the window closes. An index that names no folder does nothing.
void deleteMusicFolder(App& app, int index);
// Removes the audiobook folder at `index`; an index that names no folder does nothing.
void deleteAudioBookFolder(App& app, int index);

// The soundfont folder and the companion game's folder; each change rewrites config.json.
void setSoundfontFolder(App& app, const std::string& folder);
void setGameFolder(App& app, const std::string& folder);

// The audiobook scans. Each checks its folders first ("No Directories", "No Selection").
void scanAllAudioBooks(App& app);
void scanAudioBookFolder(App& app, int index);
void updateAudioBookLibrary(App& app);

// The window closes: the library no longer counts as changing.
void closeFolderWindow(App& app);

} // namespace tr
