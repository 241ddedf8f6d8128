#include "app/App.hpp"
#include "audiobooks/Lifecycle.hpp"
#include "audiobooks/Playback.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Text.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace tr {
namespace {

// Keys that are read must have their stated type; `at` reports a missing required key and
// `get` a wrong type, each with the reader's own message.
std::string text(const Json& j, const char* key) {
    return fromStoredText(j.at(key).get<std::string>());
}
std::string optionalText(const Json& j, const char* key) {
    return fromStoredText(j.value(key, std::string()));
}

// A whole number of any JSON number type, truncated toward zero and held within T's range.
template <typename T> T wholeNumber(const Json& v) {
    if (!v.is_number())
        return v.get<T>(); // throws "type must be number, but is ..."
    if (v.is_number_integer() && v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<T>::max())
                   ? std::numeric_limits<T>::max()
                   : static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<int64_t>();
        if (i > static_cast<int64_t>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        if (i < static_cast<int64_t>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        return static_cast<T>(i);
    }
    const double d = std::trunc(v.get<double>());
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (d <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(d);
}

template <typename T> T optionalWhole(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end())
        return 0;
    if (!it->is_number_integer() && !it->is_number_float())
        return it->get<T>(); // a wrong type is an error
    return wholeNumber<T>(*it);
}

double optionalNumber(const Json& j, const char* key) {
    return j.value(key, 0.0);
}

AudioBookFile fileFrom(const Json& j) {
    AudioBookFile f;
    f.fileName = text(j, "fileName");
    f.filePath = text(j, "filePath");
    f.duration = j.at("duration").get<double>();
    f.chapterNumber = wholeNumber<int32_t>(j.at("chapterNumber"));
    f.isFinished = j.at("isFinished").get<bool>();
    f.lastPosition = optionalNumber(j, "lastPosition");
    f.lastModified = optionalWhole<int64_t>(j, "lastModified");
    f.uniqueID = optionalText(j, "uniqueID");
    f.isMissing = j.value("isMissing", false);
    return f;
}

AudioBook bookFrom(const Json& j) {
    AudioBook b;
    b.title = text(j, "title");
    b.folderPath = text(j, "folderPath");
    b.lastFileIndex = optionalWhole<int32_t>(j, "lastFileIndex");
    b.lastPosition = optionalNumber(j, "lastPosition");
    b.isFinished = j.at("isFinished").get<bool>();
    b.progress = optionalNumber(j, "progress");
    b.lastModified = optionalWhole<int64_t>(j, "lastModified");
    b.uniqueID = optionalText(j, "uniqueID");
    b.isMissing = j.value("isMissing", false);
    for (const Json& f : j.at("files").get_ref<const Json::array_t&>())
        b.files.push_back(fileFrom(f));
    return b;
}

AudioBookSeries seriesFrom(const Json& j) {
    AudioBookSeries s;
    s.seriesName = text(j, "seriesName");
    s.seriesFolderPath = text(j, "seriesFolderPath");
    s.currentBookIndex = optionalWhole<int32_t>(j, "currentBookIndex");
    s.lastReadBookIndex = optionalWhole<int32_t>(j, "lastReadBookIndex");
    s.currentFileIndex = optionalWhole<int32_t>(j, "currentFileIndex");
    const double volume = j.at("volume").get<double>();
    s.volume = std::isnan(volume) ? 1.0f : static_cast<float>(std::clamp(volume, 0.0, 1.0));
    s.lastPlayedTime = wholeNumber<int64_t>(j.at("lastPlayedTime"));
    s.progress = optionalNumber(j, "progress");
    s.lastModified = optionalWhole<int64_t>(j, "lastModified");
    s.uniqueID = optionalText(j, "uniqueID");
    for (const Json& b : j.at("books").get_ref<const Json::array_t&>())
        s.books.push_back(bookFrom(b));
    return s;
}

Json fileJson(const AudioBookFile& f) {
    return Json{{"fileName", f.fileName},         {"filePath", f.filePath},
                {"duration", f.duration},         {"chapterNumber", f.chapterNumber},
                {"isFinished", f.isFinished},     {"lastPosition", f.lastPosition},
                {"lastModified", f.lastModified}, {"uniqueID", f.uniqueID},
                {"isMissing", f.isMissing}};
}

Json bookJson(const AudioBook& b) {
    Json files = Json::array();
    for (const AudioBookFile& f : b.files)
        files.push_back(fileJson(f));
    return Json{{"title", b.title},
                {"folderPath", b.folderPath},
                {"lastFileIndex", b.lastFileIndex},
                {"lastPosition", b.lastPosition},
                {"isFinished", b.isFinished},
                {"progress", b.progress},
                {"lastModified", b.lastModified},
                {"uniqueID", b.uniqueID},
                {"isMissing", b.isMissing},
                {"files", std::move(files)}};
}

Json seriesJson(const AudioBookSeries& s) {
    Json books = Json::array();
    for (const AudioBook& b : s.books)
        books.push_back(bookJson(b));
    return Json{{"seriesName", s.seriesName},
                {"seriesFolderPath", s.seriesFolderPath},
                {"currentBookIndex", s.currentBookIndex},
                {"lastReadBookIndex", s.lastReadBookIndex},
                {"currentFileIndex", s.currentFileIndex},
                {"volume", s.volume},
                {"lastPlayedTime", s.lastPlayedTime},
                {"progress", s.progress},
                {"lastModified", s.lastModified},
                {"uniqueID", s.uniqueID},
                {"books", std::move(books)}};
}

} // namespace

std::string formatAudioBookLibrary(const AudioBookLibrary& l, int64_t savedAt) {
    Json series = Json::array();
    for (const AudioBookSeries& s : l.audioBookSeries)
        series.push_back(seriesJson(s));
    Json root{{"audioBookMode", l.audioBookMode},
              {"audioBookPlaying", l.audioBookPlaying},
              {"currentSeriesIndex", l.currentSeriesIndex},
              {"currentBookIndex", l.currentBookIndex},
              {"currentFileIndex", l.currentFileIndex},
              {"lastPlayedSeriesIndex", l.lastPlayedSeriesIndex},
              {"lastPlayedBookIndex", l.lastPlayedBookIndex},
              {"lastPlayedFileIndex", l.lastPlayedFileIndex},
              {"lastPlayedTime", savedAt},
              {"audioBookSeries", std::move(series)}};
    return dumpJson(root);
}

void parseAudioBookLibrary(const Json& root, AudioBookLibrary& out) {
    AudioBookLibrary l;
    l.audioBookMode = root.value("audioBookMode", false);
    l.currentSeriesIndex = optionalWhole<int32_t>(root, "currentSeriesIndex");
    l.currentBookIndex = optionalWhole<int32_t>(root, "currentBookIndex");
    l.currentFileIndex = optionalWhole<int32_t>(root, "currentFileIndex");
    l.lastPlayedSeriesIndex = optionalWhole<int32_t>(root, "lastPlayedSeriesIndex");
    l.lastPlayedBookIndex = optionalWhole<int32_t>(root, "lastPlayedBookIndex");
    l.lastPlayedFileIndex = optionalWhole<int32_t>(root, "lastPlayedFileIndex");
    if (auto it = root.find("audioBookSeries"); it != root.end() && !it->is_null())
        for (const Json& s : it->get_ref<const Json::array_t&>())
            l.audioBookSeries.push_back(seriesFrom(s));
    out.audioBookSeries = std::move(l.audioBookSeries);
    out.audioBookMode = l.audioBookMode;
    out.audioBookPlaying = false;
    out.currentSeriesIndex = l.currentSeriesIndex;
    out.currentBookIndex = l.currentBookIndex;
    out.currentFileIndex = l.currentFileIndex;
    out.lastPlayedSeriesIndex = l.lastPlayedSeriesIndex;
    out.lastPlayedBookIndex = l.lastPlayedBookIndex;
    out.lastPlayedFileIndex = l.lastPlayedFileIndex;
}

bool loadAudioBookLibrary(App& app, const std::string& path) {
    AudioBookLibrary& l = app.audiobooks.library;
    l.audioBookSeries.clear();
    l.audioBookPlaying = false;
    const JsonRead file = readJsonFile(path);
    if (file.status == ReadStatus::CannotOpen) {
        logErr("Unable to open file for reading: " + path);
        return false;
    }
    if (!file.ok()) {
        reportUnreadableFile("Audiobook library", path, file.error);
        return false;
    }
    try {
        parseAudioBookLibrary(file.value, l);
    } catch (const Json::exception& e) {
        l.audioBookSeries.clear();
        reportUnreadableFile("Audiobook library", path, e.what());
        return false;
    }
    logOut("Audiobook library loaded from " + path);
    return true;
}

void rebuildAudioBookIndexes(AudioBookCatalog& c) {
    c.seriesById.clear();
    c.booksById.clear();
    c.filesById.clear();
    for (const AudioBookSeries& s : c.audioBookSeries) {
        c.seriesById[s.uniqueID] = s;
        for (const AudioBook& b : s.books) {
            c.booksById[b.uniqueID] = b;
            for (const AudioBookFile& f : b.files)
                c.filesById[f.uniqueID] = f;
        }
    }
}

void rebuildAudioBookIndexes(App& app) {
    rebuildAudioBookIndexes(app.audiobooks.library);
}

void saveAudioBookLibrary(App& app, const std::string& path) {
    AudioBookLibrary& l = app.audiobooks.library;
    // A scan still running is dropped: the library saved is the one heard, never a half-built
    // one.
    app.audiobooks.scan->abandon = true;
    recordBookPosition(app); // nothing heard since the last 5-second record is lost
    if (l.audioBookSeries.empty()) {
        logOut("No audiobooks to save. Skipping save operation.");
        return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (!writeFileAtomic(path, formatAudioBookLibrary(l, now))) {
        logErr("Unable to open file for writing: " + path);
        return;
    }
    logOut("Audiobook library saved to " + path);
}

} // namespace tr
