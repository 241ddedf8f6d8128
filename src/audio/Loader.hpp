#pragma once
// The loading part of a song change. The user-interface thread describes what to open (a file of
// the library, a station or a directory result); a loader worker opens it (playlist download,
// stream opens, URL repair) and gives a local item its start (the random start's seek, moved on
// to the first sound); the ready handle is posted back and only then swapped into a slot,
// so the item that plays keeps playing meanwhile. A newer load supersedes an older one, whose
// result is freed. A change tries a bounded number of stations before it falls back to local
// music.

#include "audio/AudioState.hpp"
#include "library/History.hpp"
#include "stations/Selection.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tr {

struct App;

// One item to open, described on the user-interface thread.
struct LoadRequest {
    Pick pick;
    ItemKind kind = ItemKind::Midi; // the selection's kind
    bool pickIsStation = false;     // as the selection left it
    bool customInternetPick = false;
    bool tracker = false; // opened as a module
    bool network = false; // a station or a directory search result
    bool found = true;    // the pick names an item
    bool intoMain = false;
    std::string url;       // the file's path or the station's address
    std::string name;      // the title to show
    int stationsTried = 1; // network items this change has tried, this one included
    int replacements = 0;
    // A local MIDI song starts with its soundfont (`rotate`: one the rotation gives it, else
    // the default), opened by the worker when it is not open yet.
    bool rotate = false;
    int fontIndex = 0;
    std::string fontPath;
    Handle font = 0;
    bool fontOpened = false; // the worker opened `font`
    int fontError = 0;
    // Stations whose address the worker mended: (name, new address), applied on the
    // user-interface thread.
    std::vector<std::pair<std::string, std::string>> repaired;
    // The file was not there when the worker came to open it.
    bool missing = false;
    // Where a local item starts. Drawn on the user-interface thread (planStart): a random start
    // at the share `startDraw` of the length less `minimumPlay`, for modules and for streams of
    // kRandomStartLength or more. Applied by the worker once the item is open (chooseStart):
    // the seek, then on to the first sound.
    bool randomStart = false;
    double startDraw = 0.0;
    double minimumPlay = 3.0;
    bool startedAtRandom = false; // the worker gave it a random start
    double length = -1.0;         // the item's length in seconds, as the worker read it
    double start = 0.0;           // where it starts
};

// Streams shorter than this play from their beginning.
inline constexpr double kRandomStartLength = 30.0;
// How far a random start that lands in silence looks ahead for the music.
inline constexpr double kSoundLookAheadSeconds = 30.0;

// Network items one song change tries before it plays local music instead.
inline constexpr int kStationsPerChange = 3;

// The request for `pick` with the kinds the selection has just set. Logs the index errors of
// a local song. User-interface thread.
LoadRequest describePick(App& app, const Pick& pick);

// Opens the request's item: a module once, a stream in up to three attempts (a station's
// address repaired between them). `superseded` ends the attempts early. Any thread.
Handle openRequest(App& app, engine::AudioEngine& engine, const StationHooks& hooks,
                   LoadRequest& request, const std::function<bool()>& superseded);

// Gives the opened item `handle` its start as the request plans it: the length, the random
// start (seeked to) and, when that lands in silence, the first sound within
// kSoundLookAheadSeconds. A song silent all through the look-ahead stays at its random start
// (the silence guard takes it from there). Decodes ahead: any thread but the user interface's.
void chooseStart(engine::AudioEngine& engine, LoadRequest& request, Handle handle);

// The replacement of a request that did not open, or false when the change gives up (a module,
// the bound of replacements, no local music after the stations). User-interface thread.
bool chooseReplacement(App& app, const LoadRequest& failed, LoadRequest& next);

// A request that did not open: a file is set aside for the run, and the item counts as no play.
void noteFailedLoad(App& app, const LoadRequest& request);

// Stores an opened handle in the slot that `loadIntoMain` names (freeing what the slot held),
// silent, and takes its title, path and play count. User-interface thread.
void adoptLoaded(App& app, const LoadRequest& request, Handle handle);

// Starts loading `request` on a loader worker, superseding any load still running. `ready`
// runs on the user-interface thread with the opened item; it never runs when every replacement
// failed or a newer load superseded this one.
using LoadReady = std::function<void(App&, const LoadRequest&, Handle)>;
void beginLoad(App& app, LoadRequest request, LoadReady ready);

// A load started by beginLoad has not finished yet.
bool loadPending(const App& app);
// Drops the running load (its result is freed when it arrives).
void cancelLoad(App& app);
// Runs `work` on the item that plays once the running load is done (at once when none runs).
void whenLoaded(App& app, std::function<void(App&)> work);

// The kinds of the playing item, kept while the selection picks the next one: until the new
// item is swapped in, the display, the end-of-song check and the loudness step follow the old.
struct PlayingKinds {
    ItemKind currentKind = ItemKind::Midi;
    ItemKind previousKind = ItemKind::Midi;
    bool pickIsStation = false;
};
PlayingKinds playingKinds(const App& app);
void restoreKinds(App& app, const PlayingKinds& kinds);

} // namespace tr
