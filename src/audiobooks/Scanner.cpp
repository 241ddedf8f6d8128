#include "audiobooks/Scanner.hpp"

#include "app/App.hpp"
#include "audio/Slots.hpp"
#include "audiobooks/Playback.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <locale>
#include <memory>
#include <regex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace tr {
namespace {

namespace fs = std::filesystem;

bool isAudioName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = name.substr(dot);
    for (const char* known : {".mp3", ".m4a", ".m4b", ".aac", ".wav", ".ogg", ".flac"})
        if (ext == known)
            return true;
    return false;
}

int64_t lastWriteSeconds(const fs::path& p) {
    std::error_code ec;
    const auto t = fs::last_write_time(p, ec);
    if (ec)
        return 0;
    const auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

std::string seconds(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Name order: letter case ignored first, then the bytes decide.
bool nameBefore(const std::string& a, const std::string& b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = lower(static_cast<unsigned char>(a[i]));
        const int y = lower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

struct Listing {
    std::vector<fs::path> folders; // in name order; symbolic links to folders are left out
    std::vector<fs::path> audio;   // regular files with an audio extension, in name order
};

// One folder without descending. Entries that cannot be examined are reported and skipped;
// a folder that cannot be listed throws fs::filesystem_error.
Listing listFolder(const fs::path& folder) {
    Listing out;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        std::error_code ec;
        const fs::file_status link = it->symlink_status(ec);
        fs::file_status target = ec ? fs::file_status{} : it->status(ec);
        if (ec) {
            logErr("Error accessing entry: " + displayForm(it->path().string()) +
                   ", error: " + ec.message());
            continue;
        }
        if (fs::is_directory(target)) {
            if (!fs::is_symlink(link)) // a linked folder could lead back up the tree
                out.folders.push_back(it->path());
        } else if (fs::is_regular_file(target) && isAudioName(it->path().filename().string())) {
            out.audio.push_back(it->path());
        }
    }
    auto byName = [](const fs::path& a, const fs::path& b) {
        return nameBefore(a.filename().string(), b.filename().string());
    };
    std::sort(out.folders.begin(), out.folders.end(), byName);
    std::sort(out.audio.begin(), out.audio.end(), byName);
    return out;
}

// What the worker keeps while it scans one root.
struct Walk {
    AudioBookCatalog& c;
    ScanProgress& progress;
    const DurationProbe& measure;
    int32_t totalCount = 0;
    int32_t processedCount = 0;
    // The series being rebuilt, taken out of the list: its books keep their listening state.
    const AudioBookSeries* previous = nullptr;

    void step() {
        processedCount += 1;
        progress.scanProgressPercent =
            totalCount > 0 ? static_cast<int32_t>(int64_t(processedCount) * 100 / totalCount) : 100;
    }
    bool abandoned() const { return progress.abandon.load(); }

    int32_t count(const fs::path& folder) {
        const Listing l = listFolder(folder);
        int32_t n = static_cast<int32_t>(l.folders.size() + l.audio.size());
        for (const fs::path& sub : l.folders)
            n += count(sub);
        return n;
    }

    void directory(const fs::path& d, AudioBookSeries& s, int depth);
    void seriesFolder(const fs::path& f);
    void bookFolder(const fs::path& b, AudioBookSeries& s, int depth);
    void gatherFiles(const fs::path& folder, AudioBook& book, int depth);
    void audioFile(const fs::path& p, AudioBook& book, int depth);
};

std::string indent(int n) {
    return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}

void Walk::directory(const fs::path& d, AudioBookSeries& s, int depth) {
    if (abandoned())
        return;
    const std::string name = d.filename().string();
    progress.setStatus("Processing directory: " + name);
    logOut(indent(depth * 2) + "Processing: " + displayForm(name));
    try {
        const Listing l = listFolder(d);
        if (!l.audio.empty() || (l.folders.empty() && depth > 0)) {
            bookFolder(d, s, depth);
            return;
        }
        for (const fs::path& f : l.folders) {
            if (depth > 0)
                directory(f, s, depth + 1);
            else
                seriesFolder(f);
        }
        step();
    } catch (const std::exception& e) {
        logErr("Error accessing directory: " + displayForm(d.string()) + ", error: " + e.what());
        step();
    }
}

// A stored series of this identity and folder: the index copy when its folder matches, else
// (two roots holding a series folder of the same name) one in the list with that folder.
const AudioBookSeries* knownSeries(const AudioBookCatalog& c, const std::string& id,
                                   const std::string& folder) {
    if (auto it = c.seriesById.find(id); it != c.seriesById.end()) {
        if (it->second.seriesFolderPath == folder)
            return &it->second;
        for (const AudioBookSeries& s : c.audioBookSeries)
            if (s.uniqueID == id && s.seriesFolderPath == folder)
                return &s;
    }
    return nullptr;
}

void Walk::seriesFolder(const fs::path& f) {
    if (abandoned())
        return;
    AudioBookSeries s;
    s.seriesName = f.filename().string();
    s.seriesFolderPath = f.string();
    s.uniqueID = s.seriesName;
    s.lastModified = lastWriteSeconds(f);
    const std::string shown = displayForm(s.seriesName);
    std::unique_ptr<AudioBookSeries> taken;
    if (const AudioBookSeries* known = knownSeries(c, s.uniqueID, s.seriesFolderPath)) {
        if (known->lastModified >= s.lastModified) {
            logOut("Series already exists and is up-to-date: " + shown);
            step();
            return;
        }
        logOut("Updating series: " + shown);
        if (auto it = c.seriesById.find(s.uniqueID);
            it != c.seriesById.end() && it->second.seriesFolderPath == s.seriesFolderPath)
            c.seriesById.erase(it);
        auto& list = c.audioBookSeries;
        auto in = std::find_if(list.begin(), list.end(), [&](const AudioBookSeries& x) {
            return x.uniqueID == s.uniqueID && x.seriesFolderPath == s.seriesFolderPath;
        });
        if (in != list.end()) {
            taken = std::make_unique<AudioBookSeries>(std::move(*in));
            list.erase(in);
        }
    } else {
        logOut("Found new series: " + shown);
    }
    previous = taken.get();
    directory(f, s, 1);
    previous = nullptr;
    if (!s.books.empty()) {
        c.seriesById[s.uniqueID] = s;
        logOut("Added series: " + shown + " with " + std::to_string(s.books.size()) + " book(s)");
        c.audioBookSeries.push_back(std::move(s));
    }
    step();
}

void Walk::bookFolder(const fs::path& folder, AudioBookSeries& s, int depth) {
    if (abandoned())
        return;
    AudioBook b;
    b.title = folder.filename().string();
    b.folderPath = folder.string();
    b.uniqueID = s.seriesName + "::" + b.title;
    b.lastModified = lastWriteSeconds(folder);
    const std::string in = indent(depth * 2);
    const std::string shown = displayForm(b.title);
    // The listening state comes from the series as it was heard, not from the index copy
    // made when the library was loaded.
    const AudioBook* live = nullptr;
    if (previous)
        for (const AudioBook& x : previous->books)
            if (x.uniqueID == b.uniqueID && x.folderPath == b.folderPath)
                live = &x;
    auto stored = c.booksById.find(b.uniqueID);
    // Same-named book folders deeper in one series share an identity: a stored book of
    // another folder is not this one (unless the series held it).
    const bool sameFolder =
        stored != c.booksById.end() && stored->second.folderPath == b.folderPath;
    const AudioBook* known = sameFolder ? &stored->second : live;
    if (!known) {
        logOut(in + "Found new book: " + shown);
    } else if (known->lastModified >= b.lastModified) {
        logOut(in + "Book already exists and is up-to-date: " + shown);
        s.books.push_back(live ? *live : *known);
        step();
        return;
    } else {
        logOut(in + "Updating book: " + shown);
        if (sameFolder)
            c.booksById.erase(stored);
    }
    try {
        gatherFiles(folder, b, depth);
    } catch (const std::exception& e) {
        logErr("Error accessing files in directory: " + displayForm(b.folderPath) +
               ", error: " + e.what());
    }
    if (!b.files.empty()) {
        std::stable_sort(b.files.begin(), b.files.end(),
                         [](const AudioBookFile& x, const AudioBookFile& y) {
                             return x.chapterNumber < y.chapterNumber;
                         });
        c.booksById[b.uniqueID] = b;
        logOut(in + "Added book: " + shown + " with " + std::to_string(b.files.size()) + " files");
        s.books.push_back(std::move(b));
    }
    step();
}

void Walk::gatherFiles(const fs::path& folder, AudioBook& book, int depth) {
    const Listing l = listFolder(folder);
    for (const fs::path& p : l.audio) {
        if (abandoned())
            return;
        try {
            audioFile(p, book, depth);
        } catch (const std::exception& e) {
            logErr("Error processing file: " + displayForm(p.string()) + ", error: " + e.what());
            step();
        }
    }
    for (const fs::path& sub : l.folders)
        gatherFiles(sub, book, depth);
}

void Walk::audioFile(const fs::path& p, AudioBook& book, int depth) {
    AudioBookFile f;
    f.fileName = p.filename().string();
    f.filePath = p.string();
    f.chapterNumber = chapterNumberOf(f.fileName);
    f.uniqueID = f.filePath;
    f.lastModified = lastWriteSeconds(p);
    const std::string in = indent(depth * 2 + 2);
    const std::string shown = displayForm(f.fileName);
    auto stored = c.filesById.find(f.uniqueID);
    if (stored == c.filesById.end()) {
        f.duration = measure ? measure(f.filePath) : 0.0;
        logOut(in + "Audio file: " + shown +
               (f.duration > 0 ? " (Duration: " + seconds(f.duration) + " seconds)"
                               : std::string(" (Failed to get duration)")));
        c.filesById[f.uniqueID] = f;
    } else if (stored->second.lastModified < f.lastModified) {
        logOut(in + "Updating audio file: " + shown);
        f.duration = measure ? measure(f.filePath) : 0.0;
        stored->second = f;
    } else {
        f.duration = stored->second.duration;
        logOut(in + "Audio file already exists and is up-to-date: " + shown +
               " (Duration: " + seconds(f.duration) + " seconds)");
    }
    book.files.push_back(std::move(f));
    step();
}

void logSummary(const AudioBookCatalog& c) {
    size_t books = 0, files = 0;
    for (const AudioBookSeries& s : c.audioBookSeries) {
        books += s.books.size();
        for (const AudioBook& b : s.books)
            files += b.files.size();
    }
    logOut("\nCaching complete. Summary:");
    logOut("Total series found: " + std::to_string(c.audioBookSeries.size()));
    logOut("Total books found: " + std::to_string(books));
    logOut("Total audio files processed: " + std::to_string(files));
    logOut("\nDetailed series breakdown:");
    for (const AudioBookSeries& s : c.audioBookSeries) {
        logOut("Series: " + displayForm(s.seriesName) +
               ", Books: " + std::to_string(s.books.size()));
        for (const AudioBook& b : s.books)
            logOut("  Book: " + displayForm(b.title) +
                   ", Files: " + std::to_string(b.files.size()));
    }
}

// The identity of the item at a library position, to find it again after a scan.
struct Place {
    std::string series, seriesFolder, book, bookFolder, file;
};

Place placeOf(const AudioBookLibrary& l, int32_t s, int32_t b, int32_t f) {
    Place p;
    if (s < 0 || s >= static_cast<int32_t>(l.audioBookSeries.size()))
        return p;
    const AudioBookSeries& S = l.audioBookSeries[size_t(s)];
    p.series = S.uniqueID;
    p.seriesFolder = S.seriesFolderPath;
    if (b < 0 || b >= static_cast<int32_t>(S.books.size()))
        return p;
    const AudioBook& B = S.books[size_t(b)];
    p.book = B.uniqueID;
    p.bookFolder = B.folderPath;
    if (f >= 0 && f < static_cast<int32_t>(B.files.size()))
        p.file = B.files[size_t(f)].uniqueID;
    return p;
}

// Indexes of the place in `list`; false when the series, book or file is gone.
bool findPlace(const std::vector<AudioBookSeries>& list, const Place& p, int32_t& s, int32_t& b,
               int32_t& f) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].uniqueID != p.series || list[i].seriesFolderPath != p.seriesFolder)
            continue;
        for (size_t j = 0; j < list[i].books.size(); ++j) {
            const AudioBook& B = list[i].books[j];
            if (B.uniqueID != p.book || B.folderPath != p.bookFolder)
                continue;
            for (size_t k = 0; k < B.files.size(); ++k)
                if (B.files[k].uniqueID == p.file) {
                    s = int32_t(i), b = int32_t(j), f = int32_t(k);
                    return true;
                }
        }
    }
    return false;
}

// What a worker hands back.
struct ScanResult {
    AudioBookCatalog catalog;
    std::unordered_set<std::string> rebuiltSeries; // folders of series built in this scan
    std::unordered_set<std::string> rebuiltBooks;  // folders of books built in this scan
    std::unordered_map<std::string, bool> exists;  // for the missing marks of an update
};

// The scanned list takes over, keeping the listening state heard while the scan ran for
// everything the scan did not rebuild.
void swapInScan(App& app, ScanResult& r) {
    AudioBookLibrary& live = app.audiobooks.library;
    recordBookPosition(app);
    for (AudioBookSeries& s : r.catalog.audioBookSeries) {
        const bool rebuilt = r.rebuiltSeries.count(s.seriesFolderPath) != 0;
        for (const AudioBookSeries& old : live.audioBookSeries) {
            if (old.uniqueID != s.uniqueID || old.seriesFolderPath != s.seriesFolderPath)
                continue;
            if (!rebuilt) {
                s = old;
            } else {
                for (AudioBook& b : s.books) {
                    if (r.rebuiltBooks.count(b.folderPath))
                        continue;
                    for (const AudioBook& ob : old.books)
                        if (ob.uniqueID == b.uniqueID && ob.folderPath == b.folderPath)
                            b = ob;
                }
            }
            break;
        }
    }
    const Place current =
        placeOf(live, live.currentSeriesIndex, live.currentBookIndex, live.currentFileIndex);
    const Place last = placeOf(live, live.lastPlayedSeriesIndex, live.lastPlayedBookIndex,
                               live.lastPlayedFileIndex);
    ViewState& v = app.display.view;
    const Place chosen = placeOf(live, v.chosenSeries, v.chosenBook, -1);
    std::vector<AudioBookSeries>& list = r.catalog.audioBookSeries;
    int32_t s = 0, b = 0, f = 0;
    if (findPlace(list, current, s, b, f)) {
        live.currentSeriesIndex = s, live.currentBookIndex = b, live.currentFileIndex = f;
    } else {
        if (live.audioBookPlaying) {
            logOut("The playing audiobook is no longer in the library");
            stopAudioBook(app);
        }
        live.currentSeriesIndex = live.currentBookIndex = live.currentFileIndex = 0;
    }
    if (findPlace(list, last, s, b, f)) {
        live.lastPlayedSeriesIndex = s, live.lastPlayedBookIndex = b, live.lastPlayedFileIndex = f;
    } else {
        live.lastPlayedSeriesIndex = live.lastPlayedBookIndex = live.lastPlayedFileIndex = 0;
    }
    // The browser shows the same series and book when they are still there.
    v.chosenSeries = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].uniqueID == chosen.series && list[i].seriesFolderPath == chosen.seriesFolder)
            v.chosenSeries = int32_t(i);
    if (v.chosenSeries < 0 && v.browserLevel > 0)
        v.browserLevel = 0;
    if (v.browserLevel == 2) {
        v.chosenBook = -1;
        const auto& books = list[size_t(v.chosenSeries)].books;
        for (size_t j = 0; j < books.size(); ++j)
            if (books[j].uniqueID == chosen.book && books[j].folderPath == chosen.bookFolder)
                v.chosenBook = int32_t(j);
        if (v.chosenBook < 0)
            v.browserLevel = 1;
    }
    static_cast<AudioBookCatalog&>(live) = std::move(r.catalog);
    app.display.displayRefreshRequested = true;
}

// Which folders the scan built afresh: every series and book the worker's catalog did not
// have before, and those it replaced.
void noteRebuilt(const AudioBookCatalog& before, ScanResult& r) {
    std::unordered_set<const void*> seen;
    std::unordered_map<std::string, int64_t> oldSeries, oldBooks;
    for (const AudioBookSeries& s : before.audioBookSeries) {
        oldSeries[s.seriesFolderPath] = s.lastModified;
        for (const AudioBook& b : s.books)
            oldBooks[b.folderPath] = b.lastModified;
    }
    for (const AudioBookSeries& s : r.catalog.audioBookSeries) {
        auto it = oldSeries.find(s.seriesFolderPath);
        if (it == oldSeries.end() || it->second != s.lastModified)
            r.rebuiltSeries.insert(s.seriesFolderPath);
        for (const AudioBook& b : s.books) {
            auto bt = oldBooks.find(b.folderPath);
            if (bt == oldBooks.end() || bt->second != b.lastModified)
                r.rebuiltBooks.insert(b.folderPath);
        }
    }
}

bool pathExists(const std::string& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

} // namespace

int32_t chapterNumberOf(const std::string& fileName) {
    static const std::regex pattern(R"(\b(?:chapter|ch)[\s._-]*(\d+))",
                                    std::regex::ECMAScript | std::regex::icase);
    std::smatch m;
    if (!std::regex_search(fileName, m, pattern))
        return -1;
    // A number too long for an integer keeps the file, without a chapter number.
    try {
        const long long n = std::stoll(m[1].str());
        if (n > std::numeric_limits<int32_t>::max())
            return -1;
        return static_cast<int32_t>(n);
    } catch (const std::out_of_range&) {
        return -1;
    }
}

std::string displayForm(const std::string& name) {
    static const char* const kReplaced[] = {
        "\uA789", ":",      "\u2122", "\u00A9", "\u00AE", "\u203C", "\u2116", "\u00B6", "\u00A7",
        "\u00AA", "\u00AB", "\u00BB", "\uFE0F", "'",      "\u2018", "\u2019", "\"",     "\\",
        "/",      "*",      "?",      "|",      "<",      ">",      "\u2014"};
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        bool replaced = false;
        for (const char* r : kReplaced) {
            const size_t n = std::char_traits<char>::length(r);
            if (name.compare(i, n, r) == 0) {
                out += '_';
                i += n;
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        const char c = name[i++];
        out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return out;
}

void cacheAudiobooks(AudioBookCatalog& catalog, const std::string& root, ScanProgress& progress,
                     const DurationProbe& measure) {
    Walk walk{catalog, progress, measure};
    const fs::path top(root);
    progress.countingInProgress = true;
    try {
        walk.totalCount = walk.count(top);
    } catch (const std::exception& e) {
        logErr("Error accessing root path: " + displayForm(root) + ", error: " + e.what());
        progress.countingInProgress = false;
        return;
    }
    progress.countingInProgress = false;
    walk.processedCount = 0;
    AudioBookSeries throwAway;
    walk.directory(top, throwAway, 0);
    logSummary(catalog);
    progress.scanProgressPercent = 100;
    progress.setStatus("Caching complete!");
}

bool scanAudioBookFolders(App& app, const std::vector<std::string>& folders, bool fromScratch,
                          bool withWindow, std::function<void(App&)> whenDone) {
    AudioBookState& a = app.audiobooks;
    if (a.scanRunning) {
        logErr("An audiobook scan is already running.");
        return false;
    }
    if (folders.empty())
        return false;
    std::shared_ptr<ScanProgress> progress = a.scan;
    progress->cachingInProgress = true;
    progress->countingInProgress = false;
    progress->scanProgressPercent = 0;
    progress->abandon = false;
    progress->setStatus("Preparing to cache audiobooks...");
    a.scanRunning = true;
    auto result = std::make_shared<ScanResult>();
    if (!fromScratch)
        result->catalog = a.library; // the scanner's own copy of list and indexes
    std::shared_ptr<engine::AudioEngine> eng = app.audio.engine;
    const bool markMissing = static_cast<bool>(whenDone);
    if (withWindow && a.openScanProgressWindow)
        a.openScanProgressWindow();
    app.workers.start([&app, folders, progress, result, eng, markMissing,
                       whenDone = std::move(whenDone)]() mutable {
        // Opening a file to measure it is the slow part; the engine opens it on this thread.
        DurationProbe measure = [eng](const std::string& path) -> double {
            if (!eng)
                return 0.0;
            const Handle h = eng->createDecodeStream(path);
            if (h == 0)
                return 0.0;
            const double len = eng->length(h);
            eng->release(h);
            return len > 0 ? len : 0.0;
        };
        const AudioBookCatalog before = result->catalog;
        for (const std::string& folder : folders) {
            if (progress->abandon)
                break;
            cacheAudiobooks(result->catalog, folder, *progress, measure);
        }
        noteRebuilt(before, *result);
        if (markMissing)
            for (const AudioBookSeries& s : result->catalog.audioBookSeries)
                for (const AudioBook& b : s.books) {
                    result->exists[b.folderPath] = pathExists(b.folderPath);
                    for (const AudioBookFile& f : b.files)
                        result->exists[f.filePath] = pathExists(f.filePath);
                }
        progress->cachingInProgress = false;
        if (progress->abandon)
            return; // the program is ending: its library stays as it was
        app.ui.post([&app, result, whenDone] {
            swapInScan(app, *result);
            app.audiobooks.scanRunning = false;
            if (whenDone) {
                // The folder checks ran on the worker; a path the scan did not see (a book
                // heard while it ran) is checked here.
                const auto& known = result->exists;
                markMissingAudioBooks(app, [&known](const std::string& p) {
                    auto it = known.find(p);
                    return it != known.end() ? it->second : pathExists(p);
                });
                whenDone(app);
            }
        });
    });
    return true;
}

bool scanAllAudioBooks(App& app) {
    return scanAudioBookFolders(app, app.settings.audioBookDirectoryPaths, true, true);
}

bool scanOneAudioBookFolder(App& app, const std::string& folder) {
    return scanAudioBookFolders(app, {folder}, false, true);
}

bool updateAudioBookLibrary(App& app) {
    return scanAudioBookFolders(
        app, app.settings.audioBookDirectoryPaths, false, false, [](App& a) {
            showMissingAudioBooks(a);
            a.ui.messageBox("Update Complete", "Audio book library update complete.",
                            MessageIcon::Information);
        });
}

void markMissingAudioBooks(App& app, const std::function<bool(const std::string&)>& exists) {
    for (AudioBookSeries& s : app.audiobooks.library.audioBookSeries)
        for (AudioBook& b : s.books) {
            if (exists(b.folderPath)) {
                b.isMissing = false;
                for (AudioBookFile& f : b.files)
                    f.isMissing = !exists(f.filePath);
            } else {
                b.isMissing = true;
            }
        }
}

void markMissingAudioBooks(App& app) {
    markMissingAudioBooks(app, pathExists);
}

void showMissingAudioBooks(App& app) {
    std::string text;
    for (const AudioBookSeries& s : app.audiobooks.library.audioBookSeries)
        for (const AudioBook& b : s.books)
            if (b.isMissing)
                text += "- " + b.title + "\n";
    if (text.empty())
        return;
    app.ui.messageBox("Missing Books",
                      "The following books are missing from the filesystem:\n" + text +
                          "You can locate them, remove them, or leave them in your collection.",
                      MessageIcon::Information);
}

} // namespace tr
