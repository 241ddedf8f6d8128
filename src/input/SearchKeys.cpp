#include "input/SearchKeys.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "library/Search.hpp"
#include "library/TypeAhead.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Directory.hpp"

namespace tr {
namespace {

constexpr int kVkBackspace = 0x08;
constexpr int kVkEnter = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkSpace = 0x20;
constexpr const char* kShiftedDigits = ")!@#$%^&*(";

TypeAheadState& state(App& app) {
    return app.library.typeAhead;
}

// Appends one character unless the text is full. Caller holds the text lock.
void append(TypeAheadState& t, char c) {
    if (t.text.size() < TypeAheadState::kMaxText)
        t.text += c;
    t.emptiedByEnter = false;
}

// The debounce: half a second after the last key, the search of the text as it is then.
void debounce(App& app) {
    TypeAheadState& t = state(app);
    std::unique_lock lock(t.inputMutex);
    while (t.debounceRunning.load()) {
        const int64_t deadline = t.lastKeyNs + TypeAheadState::kDebounceNs;
        // Woken by a key: wait again against the new last-key time.
        if (!t.clock->waitUntil(t.inputCv, lock, deadline))
            continue;
        if (t.clock->nowNs() < t.lastKeyNs + TypeAheadState::kDebounceNs)
            continue;
        t.debounceRunning.store(false);
        std::string text;
        bool skip = false;
        {
            std::lock_guard textLock(t.textMutex);
            text = t.text;
            // Enter has just run the search of this text and emptied it: keep its results.
            skip = text.empty() && t.emptiedByEnter;
        }
        // The search runs without the input lock, so that a key typed meanwhile never waits
        // on it in the user-interface thread; that key starts the next debounce.
        lock.unlock();
        if (!skip)
            runSearch(app, text);
        return;
    }
}

} // namespace

void pollSearchKeys(App& app, const KeyService& keys) {
    TypeAheadState& t = state(app);
    bool anyHeld = false;
    std::string enterText;
    bool enterPressed = false;
    {
        std::lock_guard textLock(t.textMutex);
        const bool shift = keys.isKeyDown(kVkShift);
        for (int i = 0; i < 36; ++i) {
            const int vk = i < 10 ? 0x30 + i : 0x41 + (i - 10);
            bool& latch = t.keyLatch[static_cast<size_t>(i)];
            if (!keys.isKeyDown(vk)) {
                latch = false;
                continue;
            }
            anyHeld = true;
            if (latch)
                continue;
            latch = true;
            char c;
            if (i < 10)
                c = shift ? kShiftedDigits[i] : static_cast<char>('0' + i);
            else
                c = static_cast<char>((shift ? 'A' : 'a') + (i - 10));
            append(t, c);
        }
        if (keys.isKeyDown(kVkBackspace)) {
            anyHeld = true;
            if (!t.backspaceLatch) {
                t.backspaceLatch = true;
                if (!t.text.empty()) {
                    t.text.pop_back();
                    t.emptiedByEnter = false;
                }
            }
        } else {
            t.backspaceLatch = false;
        }
        if (keys.isKeyDown(kVkEnter)) {
            anyHeld = true;
            if (!t.enterLatch) {
                t.enterLatch = true;
                enterPressed = true;
                enterText = t.text;
                t.text.clear();
                t.emptiedByEnter = true;
            }
        } else {
            t.enterLatch = false;
        }
        if (keys.isKeyDown(kVkSpace)) {
            anyHeld = true;
            if (!t.spaceLatch) {
                t.spaceLatch = true;
                append(t, ' ');
            }
        } else {
            t.spaceLatch = false;
        }
    }
    if (enterPressed)
        app.workers.start([&app, enterText] { runSearch(app, enterText); });
    if (!anyHeld)
        return;
    std::lock_guard lock(t.inputMutex);
    t.lastKeyNs = t.clock->nowNs();
    if (t.debounceRunning.load()) {
        t.inputCv.notify_all();
    } else {
        t.debounceRunning.store(true);
        app.workers.start([&app] { debounce(app); });
    }
}

void runSearch(App& app, const std::string& text) {
    logOut("Creating thread to handle input.");
    if (state(app).mode.load() == SearchMode::Stations) {
        logOut("Flag is true, should execute searchRadioStations.");
        searchRadioStations(app, text, false);
    } else {
        logOut("Flag is false, should execute searchSongs.");
        searchSongs(app, text);
    }
    // The results are drawn on the next timer tick after this request; the request belongs to
    // the user-interface thread.
    app.ui.post([&app] { app.display.displayRefreshRequested = true; });
}

} // namespace tr
