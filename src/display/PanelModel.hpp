#pragma once
// What one frame shows, gathered from the player's state just before the frame is drawn. The
// drawing reads this, the live settings and the view state, and nothing else.

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

// Whether the playing item is heard, paused, or not playing at all (audio stopped, nothing
// loaded, or a stream that has ended).
enum class Transport { Playing, Paused, Stopped };

// One cell of the audiobook browser.
struct BookBrowserEntry {
    std::string name;
    bool finished = false;
    double progress = 0.0; // 0 to 1; a bar is drawn when above 0
    bool playing = false;
};

struct BookBrowserModel {
    int32_t level = 0;                  // 0 series, 1 books, 2 files
    std::vector<BookBrowserEntry> page; // the entries of the current page, at most 10
    int32_t pageIndex = 0;
    int32_t pages = 0;
    float speedPercent = 0;
};

struct PanelModel {
    // Screen choice.
    bool audioBookMode = false; // the audiobook browser
    bool songSearchOpen = false;
    bool stationSearchOpen = false;

    // The playing item.
    bool internetStationPlaying = false;
    bool hasPlayableSong = false;
    bool libraryChanging = false; // the library folders window is changing the library
    bool searchResultPlaying = false;
    bool stationFromCustomList = false; // an internet station of a custom station's own list
    bool stationUnavailable = false;    // the tuned internet station has no open stream
    std::string title;                  // song title, or the name the stream reports
    std::string breadcrumb;             // items joined by " > "
    bool noMusicFolderBreadcrumb = false;
    std::string stationLine;
    int32_t stationMode = 1;
    int32_t playCount = 0;
    int32_t favoriteCount = 0;       // the song's, or the internet station's
    bool playlistInRotation = false; // the current playlist is an internet-radio channel
    int32_t playlistFavoriteCount = 0;

    Transport transport = Transport::Playing;

    // Time values of the playing item, in seconds.
    double position = 0;
    double length = 0;
    double startOffset = 0;
    double fadeOutStart = 0; // position at which the fade-out begins

    // Volume and loudness.
    float volume = 0;   // the playing stream's volume attribute, read for every frame
    float loudness = 0; // the measured loudness the time line shows
    bool realTimeVolume = true;
    bool volumeToggleHigh = true;
    bool volumeKeyLatched = false;

    // The audiobook shown on the now-playing screen.
    bool audioBookPlaying = false;
    double bookPosition = 0;
    double bookLength = 0;
    float bookVolume = 0;
    float bookLoudness = 0;
    std::string audioBookPathLine;
    BookBrowserModel bookBrowser;

    // Dial.
    int32_t loadedPlaylistIndex = 0;
    int32_t playlistCount = 0;
    int32_t internetStationIndex = 0;
    int32_t internetStationCount = 0;

    bool shuffle = true;
    std::vector<std::string> controllerNames;

    // Searches.
    std::string searchQuery;
    std::vector<std::string> searchResults; // titles or station names, in result order
    int32_t playingResult = -1;             // index of the station result that plays
    std::vector<std::string> playingResultTags;
    std::string playingResultCountry;
    std::string playingResultState;
};

} // namespace tr
