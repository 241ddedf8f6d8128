#include "audiobooks/Playback.hpp"

#include "app/App.hpp"
#include "audio/Equaliser.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"
#include "engine/Chapters.hpp"
#include "platform/ui/UiService.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <locale>
#include <sstream>
#include <sys/stat.h>

namespace tr {
namespace {

// The fade of the sleep timer.
constexpr int kSleepFadeMs = 10000;
// A step back within this much of a chapter mark goes to the previous mark.
constexpr double kChapterRestartSeconds = 3.0;

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t nowMs(const App& app) {
    if (app.audiobooks.player.clockMs)
        return app.audiobooks.player.clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Numbers in log lines as a stream prints them (125.4, 30, 1e+06).
template <typename T> std::string num(T value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

AudioBookLibrary& lib(App& app) {
    return app.audiobooks.library;
}

bool validSeries(const AudioBookLibrary& l, int32_t s) {
    return s >= 0 && s < static_cast<int32_t>(l.audioBookSeries.size());
}
bool validBook(const AudioBookLibrary& l, int32_t s, int32_t b) {
    return validSeries(l, s) && b >= 0 &&
           b < static_cast<int32_t>(l.audioBookSeries[size_t(s)].books.size());
}
bool validFile(const AudioBookLibrary& l, int32_t s, int32_t b, int32_t f) {
    return validBook(l, s, b) && f >= 0 &&
           f < static_cast<int32_t>(l.audioBookSeries[size_t(s)].books[size_t(b)].files.size());
}

AudioBookSeries& series(App& app, int32_t s) {
    return lib(app).audioBookSeries[size_t(s)];
}
AudioBook& book(App& app, int32_t s, int32_t b) {
    return series(app, s).books[size_t(b)];
}

void copyCurrentToLastPlayed(AudioBookLibrary& l) {
    l.lastPlayedSeriesIndex = l.currentSeriesIndex;
    l.lastPlayedBookIndex = l.currentBookIndex;
    l.lastPlayedFileIndex = l.currentFileIndex;
}

void refresh(App& app) {
    app.display.displayRefreshRequested = true;
}

// Drops the book stream; its filters go with it.
void releaseBookStream(App& app) {
    AudioState& a = app.audio;
    engine::AudioEngine* eng = audioEngine(app);
    app.audiobooks.player.streamGeneration.fetch_add(1);
    if (a.bookStream != 0 && eng) {
        eng->setEndCallback(a.bookStream, {});
        eng->stop(a.bookStream);
        eng->release(a.bookStream);
    }
    a.bookStream = 0; // its equaliser filters went with it
    app.audiobooks.player.chapters.clear();
}

void loadChapterMarks(App& app, const std::string& path) {
    std::vector<ChapterMark>& marks = app.audiobooks.player.chapters;
    marks.clear();
    for (const engine::ChapterMark& m : engine::readChapterMarks(path))
        marks.push_back(ChapterMark{m.start, m.title});
    // One mark spanning the whole file is no step.
    if (marks.size() < 2)
        marks.clear();
}

// The chapter mark the position lies in, or -1.
int chapterAt(const std::vector<ChapterMark>& marks, double position) {
    int at = -1;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i].start <= position + 0.001)
            at = static_cast<int>(i);
    return at;
}

void seekBook(App& app, double seconds, const char* what) {
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng || app.audio.bookStream == 0)
        return;
    if (eng->seek(app.audio.bookStream, seconds))
        logOut(std::string(what) + num(seconds) + " seconds");
    recordBookPosition(app);
    refresh(app);
}

// A step between the chapter marks of the playing file; false when there is none to take.
bool chapterStep(App& app, bool forward) {
    const std::vector<ChapterMark>& marks = app.audiobooks.player.chapters;
    if (marks.empty() || !audioBookPlaying(app))
        return false;
    const double at = bookPosition(app);
    const int i = chapterAt(marks, at);
    int target = -1;
    if (forward) {
        if (i + 1 < static_cast<int>(marks.size()))
            target = i + 1;
    } else if (i >= 0 && at - marks[size_t(i)].start > kChapterRestartSeconds) {
        target = i;
    } else if (i > 0) {
        target = i - 1;
    }
    if (target < 0)
        return false;
    logOut("Chapter " + num(target + 1) + ": " + marks[size_t(target)].title);
    seekBook(app, marks[size_t(target)].start, "Moved to ");
    return true;
}

// The current indexes after the last series ended point past the list: start over there.
void wrapPastTheEnd(AudioBookLibrary& l) {
    if (!validSeries(l, l.currentSeriesIndex)) {
        l.currentSeriesIndex = 0;
        l.currentBookIndex = 0;
        l.currentFileIndex = 0;
    }
    if (!validBook(l, l.currentSeriesIndex, l.currentBookIndex)) {
        l.currentBookIndex = 0;
        l.currentFileIndex = 0;
    }
}

void playCurrent(App& app) {
    AudioBookLibrary& l = lib(app);
    AudioBookSeries& s = series(app, l.currentSeriesIndex);
    s.currentBookIndex = l.currentBookIndex;
    s.currentFileIndex = l.currentFileIndex;
    book(app, l.currentSeriesIndex, l.currentBookIndex).lastFileIndex = l.currentFileIndex;
    playAudioBookFile(app, l.currentSeriesIndex, l.currentBookIndex, l.currentFileIndex);
    refresh(app);
}

void endSleep(App& app) {
    SleepTimer& t = app.audiobooks.player.sleep;
    engine::AudioEngine* eng = audioEngine(app);
    if (t.fading && eng && app.audio.bookStream != 0) {
        if (!app.audiobooks.player.bookPaused)
            toggleBookPause(app);
        eng->setVolume(app.audio.bookStream, app.audiobooks.player.bookVolume);
        logOut("Sleep timer: the book is paused");
    }
    t = SleepTimer{};
}

} // namespace

bool audioBookPlaying(const App& app) {
    return app.audiobooks.library.audioBookPlaying;
}

double bookPosition(App& app) {
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng || app.audio.bookStream == 0)
        return 0.0;
    return std::max(0.0, eng->position(app.audio.bookStream));
}

double bookLength(App& app) {
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng || app.audio.bookStream == 0)
        return 0.0;
    return std::max(0.0, eng->length(app.audio.bookStream));
}

double resumeRewindSeconds(int64_t pausedSeconds) {
    if (pausedSeconds < 60)
        return 2.0;
    if (pausedSeconds < 3600)
        return 5.0;
    if (pausedSeconds < 86400)
        return 10.0;
    return 30.0;
}

void playAudioBookFile(App& app, int32_t s, int32_t b, int32_t f) {
    AudioBookLibrary& l = lib(app);
    if (!validBook(l, s, b)) {
        l.audioBookPlaying = false;
        return;
    }
    l.currentSeriesIndex = s;
    l.currentBookIndex = b;
    l.currentFileIndex = f;
    AudioBookSeries& S = series(app, s);
    AudioBook& B = book(app, s, b);
    S.currentBookIndex = b;
    S.currentFileIndex = f;
    B.lastFileIndex = f;
    if (f < 0 || f >= static_cast<int32_t>(B.files.size())) {
        l.currentFileIndex = 0;
        S.currentFileIndex = 0;
        B.lastFileIndex = 0;
    }
    const AudioBookFile& F = B.files[size_t(l.currentFileIndex)];
    double start = F.lastPosition;
    if (start > 0 && S.lastPlayedTime > 0) {
        const int64_t paused = std::max<int64_t>(0, nowSeconds() - S.lastPlayedTime);
        const double back = std::min(start, resumeRewindSeconds(paused));
        start -= back;
        logOut("Rewinding " + num(back) + " seconds after a pause of " + num(paused) + " seconds");
    }
    const std::string path = F.filePath;
    if (startBookStream(app, path, start)) {
        copyCurrentToLastPlayed(l);
        l.audioBookPlaying = true;
        S.lastPlayedTime = nowSeconds();
        loadChapterMarks(app, path);
        recordBookPosition(app);
        attachEq(app, EqTarget::Audiobook, app.audio.bookStream);
        return;
    }
    app.ui.messageBox("Playback Error",
                      "Failed to play audio file: " + path + "\n\n" +
                          "If this file is on a network drive and the application is running in "
                          "administrative mode, " +
                          "try running the application without administrative privileges.",
                      MessageIcon::Error);
    l.audioBookPlaying = false;
}

bool startBookStream(App& app, const std::string& path, double start) {
    AudioBookLibrary& l = lib(app);
    AudioState& a = app.audio;
    logOut("Attempting to play file: " + path);
    logOut("Start position: " + num(start) + " seconds");
    // From the first book on, a release of the audio stores the book's place and frees its
    // stream while the engine still runs.
    if (!a.releaseBook)
        a.releaseBook = [&app] { stopAudioBook(app); };
    if (a.bookStream != 0) {
        logOut("Stopping current stream");
        releaseBookStream(app);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        logOut("Error accessing file. Error code: " + num(errno));
        return false;
    }
    engine::AudioEngine* eng = audioEngine(app);
    logOut("Creating new decoding stream");
    const Handle decode = eng ? eng->createDecodeStream(path) : 0;
    if (decode == 0) {
        logOut("Failed to create decoding stream. Error code: " + num(engineErrorCode(eng)));
        l.audioBookPlaying = false;
        return false;
    }
    logOut("Creating tempo stream");
    const Handle tempo = eng->createTempoStream(decode);
    if (tempo == 0) {
        logOut("Failed to create tempo stream. Error code: " + num(engineErrorCode(eng)));
        eng->release(decode);
        l.audioBookPlaying = false;
        return false;
    }
    a.bookStream = tempo;
    // The tempo options (quick algorithm off, sequence 82 ms, seek window 28 ms, overlap 12 ms)
    // are the engine's own for every tempo stream.
    logOut("Tempo stream created successfully");
    const float volume =
        validSeries(l, l.currentSeriesIndex) ? series(app, l.currentSeriesIndex).volume : 1.0f;
    logOut("Setting volume to: " + num(volume));
    eng->setVolume(tempo, volume);
    app.audiobooks.player.bookVolume = volume;
    const float speed = app.settings.playbackSpeedPercent;
    logOut("Setting playback speed to: " + num(speed) + "%");
    if (!eng->setTempo(tempo, speed))
        logOut("Failed to set playback speed. Error code: " + num(engineErrorCode(eng)));
    if (start > 0) {
        logOut("Setting playback position to: " + num(start) + " seconds");
        if (!eng->seek(tempo, start))
            logOut("Failed to set position. Error code: " + num(engineErrorCode(eng)));
    }
    logOut("Attempting to play the stream");
    if (!eng->play(tempo)) {
        logOut("Failed to play stream. Error code: " + num(engineErrorCode(eng)));
        releaseBookStream(app);
        l.audioBookPlaying = false;
        return false;
    }
    logOut("Stream playing successfully");
    // The end arrives on an engine thread: hand it to the user-interface thread, stamped so that
    // a stream replaced in the meantime ignores it.
    const unsigned generation = app.audiobooks.player.streamGeneration.load();
    UiService* ui = &app.ui;
    App* owner = &app;
    eng->setEndCallback(tempo, [ui, owner, generation](Handle h) {
        ui->post([owner, h, generation] { onBookFileEnded(*owner, h, generation); });
    });
    app.audiobooks.player.bookPaused = false;
    copyCurrentToLastPlayed(l);
    l.audioBookPlaying = true;
    if (validSeries(l, l.currentSeriesIndex))
        series(app, l.currentSeriesIndex).lastPlayedTime = nowSeconds();
    logOut("Updated last played time");
    return true;
}

void recordBookPosition(App& app) {
    AudioBookLibrary& l = lib(app);
    engine::AudioEngine* eng = audioEngine(app);
    if (app.audio.bookStream == 0 || !l.audioBookPlaying || !eng)
        return;
    const int32_t cs = l.currentSeriesIndex, cb = l.currentBookIndex, cf = l.currentFileIndex;
    if (!validFile(l, cs, cb, cf))
        return;
    const double p = eng->position(app.audio.bookStream);
    if (p < 0)
        return;
    AudioBookSeries& S = series(app, cs);
    AudioBook& B = book(app, cs, cb);
    AudioBookFile& F = B.files[size_t(cf)];
    F.lastPosition = p;
    B.lastPosition = p;
    B.lastFileIndex = cf;
    S.currentBookIndex = cb;
    S.currentFileIndex = cf;
    S.lastPlayedTime = nowSeconds();
    F.isFinished = p >= F.duration;

    double total = 0, heard = 0;
    for (size_t i = 0; i < B.files.size(); ++i) {
        AudioBookFile& file = B.files[i];
        total += file.duration;
        // A file counts at most its length, so the progress never passes 1.
        if (static_cast<int32_t>(i) < cf)
            heard += std::min(file.lastPosition, file.duration);
        else if (static_cast<int32_t>(i) == cf)
            heard += std::min(p, file.duration);
        if (file.lastPosition >= file.duration)
            file.isFinished = true;
    }
    B.progress = total > 0 ? heard / total : 0.0;
    B.isFinished = B.progress >= 1.0;

    total = heard = 0;
    for (const AudioBook& other : S.books)
        for (const AudioBookFile& file : other.files) {
            total += file.duration;
            heard +=
                std::min(static_cast<float>(file.lastPosition), static_cast<float>(file.duration));
        }
    S.progress = total > 0 ? heard / total : 0.0;
    copyCurrentToLastPlayed(l);
}

void skipBookForward(App& app) {
    engine::AudioEngine* eng = audioEngine(app);
    const Handle h = app.audio.bookStream;
    if (h == 0 || !audioBookPlaying(app) || !eng)
        return;
    const double p = eng->position(h), len = eng->length(h);
    const float target = std::min(static_cast<float>(p + 30.0), static_cast<float>(len));
    // In single precision the length may round up past the stream's end.
    if (eng->seek(h, std::min(static_cast<double>(target), len)))
        logOut("Skipped forward to " + num(target) + " seconds");
    else
        logOut("Failed to skip forward. Error code: " + num(engineErrorCode(eng)));
    recordBookPosition(app);
}

void skipBookBack(App& app) {
    engine::AudioEngine* eng = audioEngine(app);
    const Handle h = app.audio.bookStream;
    if (h == 0 || !audioBookPlaying(app) || !eng)
        return;
    float target = static_cast<float>(eng->position(h)) - 30.0f;
    if (!(target > 0))
        target = 0;
    if (eng->seek(h, target))
        logOut("Rewound to " + num(target) + " seconds");
    else
        logOut("Failed to rewind. Error code: " + num(engineErrorCode(eng)));
    recordBookPosition(app);
}

void onBookFileEnded(App& app, uint32_t stream, unsigned generation) {
    AudioBookLibrary& l = lib(app);
    if (generation != app.audiobooks.player.streamGeneration.load() ||
        stream != app.audio.bookStream || !l.audioBookPlaying ||
        !validFile(l, l.currentSeriesIndex, l.currentBookIndex, l.currentFileIndex))
        return;
    const bool pauseAfter = app.audiobooks.player.sleep.mode == SleepTimer::Mode::EndOfChapter;
    recordBookPosition(app);
    AudioBookSeries& S = series(app, l.currentSeriesIndex);
    AudioBook& B = book(app, l.currentSeriesIndex, l.currentBookIndex);
    AudioBookFile& F = B.files[size_t(l.currentFileIndex)];
    F.isFinished = true;
    F.lastPosition = F.duration;
    l.currentFileIndex += 1;
    S.currentFileIndex = l.currentFileIndex;
    if (l.currentFileIndex < static_cast<int32_t>(B.files.size())) {
        playAudioBookFile(app, l.currentSeriesIndex, l.currentBookIndex, l.currentFileIndex);
        refresh(app);
    } else {
        B.isFinished = true;
        B.progress = 1.0;
        B.lastFileIndex = static_cast<int32_t>(B.files.size()) - 1;
        l.currentBookIndex += 1;
        S.currentBookIndex = l.currentBookIndex;
        l.currentFileIndex = 0;
        S.currentFileIndex = 0;
        if (l.currentBookIndex < static_cast<int32_t>(S.books.size())) {
            playAudioBookFile(app, l.currentSeriesIndex, l.currentBookIndex, 0);
            refresh(app);
        } else {
            S.progress = 1.0;
            l.currentSeriesIndex += 1;
            if (validSeries(l, l.currentSeriesIndex)) {
                l.currentBookIndex = 0;
                l.currentFileIndex = 0;
                playAudioBookFile(app, l.currentSeriesIndex, 0, 0);
            } else {
                releaseBookStream(app);
                l.audioBookPlaying = false;
                logOut("The last audiobook has ended");
            }
            refresh(app);
        }
    }
    if (pauseAfter) {
        app.audiobooks.player.sleep.fading = true;
        endSleep(app);
    }
}

void nextBookFile(App& app) {
    AudioBookLibrary& l = lib(app);
    if (l.audioBookSeries.empty() || chapterStep(app, true))
        return;
    wrapPastTheEnd(l);
    l.currentFileIndex += 1;
    const auto& books = l.audioBookSeries[size_t(l.currentSeriesIndex)].books;
    if (l.currentFileIndex >=
        static_cast<int32_t>(books[size_t(l.currentBookIndex)].files.size())) {
        l.currentFileIndex = 0;
        l.currentBookIndex += 1;
        if (l.currentBookIndex >= static_cast<int32_t>(books.size())) {
            l.currentBookIndex = 0;
            l.currentSeriesIndex =
                (l.currentSeriesIndex + 1) % static_cast<int32_t>(l.audioBookSeries.size());
        }
    }
    playCurrent(app);
}

void previousBookFile(App& app) {
    AudioBookLibrary& l = lib(app);
    if (l.audioBookSeries.empty() || chapterStep(app, false))
        return;
    wrapPastTheEnd(l);
    if (l.currentFileIndex > 0) {
        l.currentFileIndex -= 1;
    } else {
        if (l.currentBookIndex == 0) {
            const int32_t n = static_cast<int32_t>(l.audioBookSeries.size());
            l.currentSeriesIndex = (l.currentSeriesIndex + n - 1) % n;
            l.currentBookIndex =
                static_cast<int32_t>(l.audioBookSeries[size_t(l.currentSeriesIndex)].books.size()) -
                1;
        } else {
            l.currentBookIndex -= 1;
        }
        l.currentFileIndex =
            static_cast<int32_t>(book(app, l.currentSeriesIndex, l.currentBookIndex).files.size()) -
            1;
    }
    playCurrent(app);
}

void toggleBookPause(App& app) {
    engine::AudioEngine* eng = audioEngine(app);
    const Handle h = app.audio.bookStream;
    BookPlayer& p = app.audiobooks.player;
    if (h == 0 || !eng || !audioBookPlaying(app))
        return;
    if (p.bookPaused) {
        const int64_t paused = std::max<int64_t>(0, nowSeconds() - p.pausedAt);
        const double at = std::max(0.0, eng->position(h));
        const double back = std::min(at, resumeRewindSeconds(paused));
        if (back > 0 && eng->seek(h, at - back))
            logOut("Rewinding " + num(back) + " seconds after a pause of " + num(paused) +
                   " seconds");
        if (p.sleep.fading) {
            // Resumed while the sleep timer faded it out: the listener is awake.
            eng->setVolume(h, p.bookVolume);
            p.sleep = SleepTimer{};
        }
        eng->play(h);
        p.bookPaused = false;
    } else {
        recordBookPosition(app);
        eng->pause(h);
        p.bookPaused = true;
        p.pausedAt = nowSeconds();
    }
    refresh(app);
}

void applyBookPlaybackSpeed(App& app) {
    float& speed = app.settings.playbackSpeedPercent;
    speed = std::clamp(speed, -95.0f, 5000.0f);
    engine::AudioEngine* eng = audioEngine(app);
    if (app.audio.bookStream == 0 || !eng)
        return;
    if (eng->setTempo(app.audio.bookStream, speed))
        logOut("Playback speed updated to: " + num(speed) + "%");
    else
        logOut("Failed to set playback speed. Error code: " + num(engineErrorCode(eng)));
}

void setBookVolume(App& app, float volume) {
    const float v = std::clamp(volume, 0.0f, 1.0f);
    app.audiobooks.player.bookVolume = v;
    if (engine::AudioEngine* eng = audioEngine(app); eng && app.audio.bookStream != 0)
        eng->setVolume(app.audio.bookStream, v);
    // Kept per series, so the next file and the next run start at it.
    AudioBookLibrary& l = lib(app);
    if (l.audioBookPlaying && validSeries(l, l.currentSeriesIndex))
        series(app, l.currentSeriesIndex).volume = v;
    refresh(app);
}

void resumeLastPlayedBook(App& app) {
    const AudioBookLibrary& l = lib(app);
    if (validFile(l, l.lastPlayedSeriesIndex, l.lastPlayedBookIndex, l.lastPlayedFileIndex))
        playAudioBookFile(app, l.lastPlayedSeriesIndex, l.lastPlayedBookIndex,
                          l.lastPlayedFileIndex);
}

void selectAudioBookFile(App& app, int32_t s, int32_t b, int32_t f) {
    AudioBookLibrary& l = lib(app);
    if (!validFile(l, s, b, f))
        return;
    l.currentSeriesIndex = s;
    l.currentBookIndex = b;
    l.currentFileIndex = f;
    AudioBook& B = book(app, s, b);
    B.lastFileIndex = f;
    AudioBookSeries& S = series(app, s);
    S.currentBookIndex = b;
    S.currentFileIndex = f;
    S.lastReadBookIndex = b;
    AudioBookFile& F = B.files[size_t(f)];
    if (F.isFinished)
        F.lastPosition = 0; // heard to the end: picked again, it starts over
    playAudioBookFile(app, s, b, f);
}

void seekBookFraction(App& app, double fraction) {
    if (!audioBookPlaying(app))
        return;
    seekBook(app, std::clamp(fraction, 0.0, 1.0) * bookLength(app), "Moved to ");
}

void stopAudioBook(App& app) {
    if (app.audio.bookStream == 0 && !audioBookPlaying(app))
        return;
    recordBookPosition(app);
    releaseBookStream(app);
    lib(app).audioBookPlaying = false;
    app.audiobooks.player.sleep = SleepTimer{};
    refresh(app);
}

void setSleepTimer(App& app, int minutes) {
    SleepTimer& t = app.audiobooks.player.sleep;
    if (t.fading && app.audio.bookStream != 0)
        if (engine::AudioEngine* eng = audioEngine(app))
            eng->setVolume(app.audio.bookStream, app.audiobooks.player.bookVolume);
    t = SleepTimer{};
    if (minutes <= 0) {
        logOut("Sleep timer off");
        return;
    }
    t.mode = SleepTimer::Mode::Minutes;
    t.deadlineMs = nowMs(app) + int64_t(minutes) * 60000 - kSleepFadeMs;
    logOut("Sleep timer: the book pauses in " + num(minutes) + " minutes");
}

void setSleepAtChapterEnd(App& app) {
    setSleepTimer(app, 0);
    app.audiobooks.player.sleep.mode = SleepTimer::Mode::EndOfChapter;
    logOut("Sleep timer: the book pauses at the end of the chapter");
}

void sleepTimerTick(App& app) {
    SleepTimer& t = app.audiobooks.player.sleep;
    engine::AudioEngine* eng = audioEngine(app);
    const Handle h = app.audio.bookStream;
    if (t.mode == SleepTimer::Mode::Off || !eng || h == 0 || !audioBookPlaying(app) ||
        app.audiobooks.player.bookPaused)
        return;
    const int64_t now = nowMs(app);
    if (t.fading) {
        if (now >= t.fadeEndMs)
            endSleep(app);
        return;
    }
    int fadeMs = kSleepFadeMs;
    if (t.mode == SleepTimer::Mode::Minutes) {
        if (now < t.deadlineMs)
            return;
    } else {
        // The chapter's end: the next chapter mark, else the end of the file.
        const double at = bookPosition(app);
        double end = bookLength(app);
        for (const ChapterMark& m : app.audiobooks.player.chapters)
            if (m.start > at + 0.001) {
                end = m.start;
                break;
            }
        const double rate = 1.0 + app.settings.playbackSpeedPercent / 100.0;
        const double leftMs = (end - at) / std::max(rate, 0.05) * 1000.0;
        if (leftMs > kSleepFadeMs)
            return;
        fadeMs = std::max(0, static_cast<int>(leftMs) - 250);
    }
    eng->glideVolume(h, 0.0f, fadeMs);
    t.fading = true;
    t.fadeEndMs = now + fadeMs;
    logOut("Sleep timer: fading the book out");
}

} // namespace tr
