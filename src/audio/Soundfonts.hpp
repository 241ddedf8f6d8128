#pragma once
// Soundfonts for MIDI songs: the soundfont folder, the random first soundfont of every audio
// start, next/previous, and the rotation after every few MIDI songs. User-interface thread.

#include "audio/AudioState.hpp"

#include <string>
#include <vector>

namespace tr {

struct App;
struct LoadRequest;

// The regular files directly in `folder` whose extension is exactly ".sf2", in directory
// order. A file-system error writes "Filesystem error: ..." and ends the search; an empty
// `folder` (none configured) lists nothing and says nothing.
std::vector<std::string> listSoundfonts(const std::string& folder);

// Where Linux keeps soundfonts, in the order they are looked at: /usr/share/sounds/sf2,
// /usr/share/soundfonts, then "soundfonts" in the XDG data folders ($XDG_DATA_HOME, else
// ~/.local/share, then each of $XDG_DATA_DIRS, else /usr/local/share and /usr/share).
std::vector<std::string> systemSoundfontFolders();
// Makes the first system folder that holds a soundfont the soundfont folder and lists it.
// False, with nothing changed, when none does.
bool useSystemSoundfontFolder(App& app);

// The soundfont set-up of an audio start: discovery and a random first soundfont, with the
// "No soundfont files found." and "Failed to load the selected soundfont." message boxes.
void setUpSoundfonts(App& app);

// Makes the soundfont at `index` the one of both music slots. False (with a message box) for
// an index outside the list. A soundfont not open yet is loaded on a worker and applied when
// ready; "Failed to load the selected soundfont." is shown then if it cannot be used.
bool selectSoundfont(App& app, int index);
void nextSoundfont(App& app);
void previousSoundfont(App& app);
void reloadSoundfonts(App& app);
// The soundfont of a local MIDI song about to be loaded: the one the rotation draws for it (drawn
// ahead while the song before played), else the default of new MIDI streams; its handle when
// it is open already, else the loader worker loads it. Nothing changes yet.
void prepareRotation(App& app, LoadRequest& request);
// Back from the loader: a soundfont it opened joins the open ones (or the one opened meanwhile
// is used, in `request.font`); one that failed is left out for the run (the default's failure
// is reported once, and another default drawn).
void adoptRequestSoundfont(App& app, LoadRequest& request);
// The request's song could not open because its soundfont could not: the song is not at fault.
bool soundfontFailedFor(const LoadRequest& request);
// After a local MIDI song was loaded, before `loadIntoMain` is inverted: counts the song and
// takes on the soundfont that prepareRotation drew for it.
void rotateSoundfont(App& app, const LoadRequest& request, Handle stream);
bool streamHasSoundfont(App& app, Handle stream);

} // namespace tr
