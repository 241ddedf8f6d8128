#pragma once
// What the library folders window's buttons do, without the window: registering and removing
// music and audiobook folders, rebuilding the library, the soundfont and companion folders.
// Each command acts at once on the process-wide lists and reports through the App's message
// boxes. Main thread only.

#include <functional>
#include <string>

namespace tr {

struct App;

// Adds the folder field's text to the music folders ("This directory is already added." when
// listed). True when it was added: the field is then emptied. The library is not rescanned.
bool addMusicFolder(App& app, const std::string& folder);
// The same for the audiobook folders.
bool addAudioBookFolder(App& app, const std::string& folder);

// Rebuilds the library from the music folders: the mix weights of the local kinds come back,
// playback stops, the folders are scanned on a worker of the App, then on the user-interface
// thread the cache is saved, play counts and favourites (this run's included) are laid back,
// playback starts afresh and `done` runs. False (nothing done) without a music folder or while
// a rescan runs.
bool scanMusicFolders(App& app, std::function<void()> done = {});

// Removes the music folder at `index` and rebuilds the library from the others in the same way,
// keeping their play counts and favourites. Playback stops and stays stopped; the library counts
// as changing until the window closes. False (nothing done) for an index that names no folder
// or while a rescan runs.
bool deleteMusicFolder(App& app, int index, std::function<void()> done = {});

// A rescan of Scan or Delete Path has not finished yet.
bool folderRescanRunning(const App& app);
// Removes the audiobook folder at `index`; an index that names no folder does nothing.
void deleteAudioBookFolder(App& app, int index);

// The soundfont folder and the companion game's folder; each change rewrites config.json.
void setSoundfontFolder(App& app, const std::string& folder);
void setGameFolder(App& app, const std::string& folder);

// The audiobook scans, on the audiobook scanner's worker. Each checks its folders first ("No
// Directories", "No Selection").
void scanAllAudioBookFolders(App& app);
void scanSelectedAudioBookFolder(App& app, int index);
void updateAudioBookFolders(App& app);

// The window closes: the library no longer counts as changing.
void closeFolderWindow(App& app);

} // namespace tr
