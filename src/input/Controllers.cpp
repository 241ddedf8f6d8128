#include "input/Controllers.hpp"
#include "input/Hotkeys.hpp"

#include "app/App.hpp"
#include "audio/Loudness.hpp"
#include "audiobooks/Playback.hpp"
#include "common/Log.hpp"
#include "input/Lifecycle.hpp"
#include "platform/pads/Pads.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/FavoriteCommands.hpp"
#include "stations/NowPlaying.hpp"

#include <algorithm>
#include <array>

namespace tr {
namespace {

constexpr int kToggleBinding = 10;
constexpr int kVolumeUpAction = 11;
constexpr int kVolumeDownAction = 12;
constexpr int kButtonBack = 4;
constexpr int kButtonStart = 6;
constexpr int kTriggerDownAbove = 16384;
constexpr uint16_t kFullStrength = 0xFFFF;

// The player's action for each pad action that is one as it stands; the others are below.
// A pad's action 4 is the volume toggle, where the keyboard's is a new song at once.
constexpr std::array<Action, 16> kPadActions = {
    Action::PanelNextSong,     // the next book file while the book has the controls
    Action::PanelPreviousSong, // the previous book file while the book has the controls
    Action::PanelPlayPause,    // the book's pause while it has the controls
    Action::ToggleAudio,
    Action::ToggleVolumeMode,
    Action::NextSoundfont,
    Action::PreviousSoundfont,
    Action::None, // favourite up: a playing internet station too (favoriteStep)
    Action::None, // favourite down
    Action::ExitFromHotkey,
    Action::None, // the toggle button itself
    Action::None, // volume up by a hundredth (controllerVolumeStep)
    Action::None, // volume down
    Action::Home,
    Action::NextStation,
    Action::PreviousStation,
};

Action padAction(int action) {
    return action >= 0 && action < int(kPadActions.size()) ? kPadActions[size_t(action)]
                                                           : Action::None;
}

// Milliseconds from `then` to `now` on the pads' 32-bit clock, across its wrap.
int64_t since(uint32_t now, uint32_t then) {
    return int64_t(uint32_t(now - then));
}

const HotkeyBinding* bindingAt(const App& app, int action) {
    const std::vector<HotkeyBinding>& b = app.input.bindings;
    return action >= 0 && size_t(action) < b.size() ? &b[size_t(action)] : nullptr;
}

bool slotOpen(const App& app, int slot) {
    return slot >= 0 && slot < kControllerSlots && app.input.controllers.slots[size_t(slot)].open;
}

// Both motors at full strength on the pad in `slot`. A time of 0 or less is no rumble (SDL
// would rumble until told otherwise), and a closed slot gets none.
void rumblePad(App& app, int slot, int ms) {
    PadService* pads = app.input.pads;
    if (!pads || ms <= 0 || !slotOpen(app, slot))
        return;
    if (!pads->rumble(slot, kFullStrength, kFullStrength, uint32_t(ms)))
        logErr("Warning: Unable to initiate rumble on game controller " + std::to_string(slot) +
               "! SDL Error: " + pads->lastError());
}

// The pad in `slot` fires `action`: it becomes the active pad, and the action runs from the
// user-interface queue once the poll is over (with that pad active again, should another have
// fired in between).
void fire(App& app, int slot, int action) {
    app.input.controllers.activeController = slot;
    app.ui.post([&app, slot, action] {
        app.input.controllers.activeController = slot;
        performControllerAction(app, action);
    });
}

void openPads(App& app, const std::string& failure) {
    PadService* pads = app.input.pads;
    if (!pads)
        return;
    if (!pads->start()) {
        logOut(failure + pads->lastError());
        return;
    }
    ControllerState& c = app.input.controllers;
    c.controllerCount = pads->deviceCount();
    for (int k = 0; k < c.controllerCount && k < kControllerSlots; ++k) {
        if (!pads->isGameController(k))
            continue;
        ControllerSlot& slot = c.slots[size_t(k)];
        if (!pads->open(k)) {
            logErr("Warning: Unable to open game controller " + std::to_string(k) +
                   "! SDL Error: " + pads->lastError());
            continue;
        }
        slot = ControllerSlot{};
        slot.open = true;
        slot.name = pads->name(k);
        logOut("Controller " + std::to_string(k) + " is connected: " + slot.name);
    }
}

// The toggle button of the pad in slot `k`: held, long press, latch.
void pollToggle(App& app, PadService& pads, int k, int toggleButton, uint32_t now) {
    const MusicSettings& s = app.settings;
    ControllerState& c = app.input.controllers;
    PadPoll& p = c.slots[size_t(k)].poll;
    const bool down = pads.button(k, toggleButton);
    if (down && !p.toggleHeld) {
        p.toggleHeld = true;
        p.toggleTick = c.pollTick;
        p.toggleTime = now;
        p.longPressReached = false;
        if (!s.toggleLatchMode && !p.toggleRumbled && s.useRumbleToggle) {
            c.activeController = k;
            rumblePad(app, k, s.rumbleTimeToggle);
            p.toggleRumbled = true;
        }
    } else if (down) {
        if (s.toggleLatchMode && !p.longPressReached &&
            since(now, p.toggleTime) >= s.toggleLatchDurationMs) {
            if (s.useRumbleToggle) {
                c.activeController = k;
                rumblePad(app, k, s.rumbleTimeToggle);
            }
            p.longPressReached = true;
        }
    } else if (p.toggleHeld) {
        p.toggleHeld = false;
        p.toggleRumbled = false;
        p.longPressReached = false;
        if (s.toggleLatchMode && since(now, p.toggleTime) >= s.toggleLatchDurationMs) {
            p.latchOpen = true;
            p.latchTime = now;
        }
    }
}

// Whether a press counts: it began while the toggle was held, or the latch is open.
bool armed(const PadPoll& p, const ActionPress& press) {
    return (p.toggleHeld && p.toggleTick <= press.pressTick) || p.latchOpen;
}

// A held volume button acts every second poll, from the second poll of the press on.
void repeatStep(App& app, int k, int action, ActionPress& press) {
    press.repeatCount += 1;
    if (press.repeatCount >= 2) {
        fire(app, k, action);
        press.repeatCount = 0;
    }
}

// One action's button and trigger on the pad in slot `k`; they share one pressed state.
void pollAction(App& app, PadService& pads, int k, int action) {
    const MusicSettings& s = app.settings;
    const HotkeyBinding& b = app.input.bindings[size_t(action)];
    PadPoll& p = app.input.controllers.slots[size_t(k)].poll;
    ActionPress& press = p.actions[size_t(action)];
    const bool repeats = action == kVolumeUpAction || action == kVolumeDownAction;
    const bool down = (b.gameControllerButton != -1 && pads.button(k, b.gameControllerButton)) ||
                      (b.gameControllerTrigger != -1 &&
                       pads.axis(k, b.gameControllerTrigger) > kTriggerDownAbove);
    if (down && !press.pressed) {
        press.pressed = true;
        press.pressTick = app.input.controllers.pollTick;
        if (!armed(p, press))
            return;
        if (repeats) {
            repeatStep(app, k, action, press);
            return;
        }
        if (!press.pressRumbled && s.useRumble) {
            rumblePad(app, k, s.rumbleTime);
            press.pressRumbled = true;
        }
        fire(app, k, action);
        if (s.toggleLatchMode)
            p.latchOpen = false; // one action per latch
    } else if (down) {
        if (repeats && armed(p, press))
            repeatStep(app, k, action, press);
    } else if (press.pressed) {
        press.pressed = false;
        press.pressRumbled = false;
        if (repeats)
            press.repeatCount = 0;
    }
}

void pollPad(App& app, PadService& pads, int k) {
    ControllerState& c = app.input.controllers;
    PadPoll& p = c.slots[size_t(k)].poll;

    // Start and Back together, while a book plays, hand the player's controls to the book or
    // back; nothing else of the pad counts while they stay down.
    if (audioBookPlaying(app) && pads.button(k, kButtonStart) && pads.button(k, kButtonBack)) {
        if (!p.startBackDown) {
            ViewState& v = app.display.view;
            v.audioBookControlActive = !v.audioBookControlActive;
            app.display.displayRefreshRequested = true;
        }
        p.startBackDown = true;
        return;
    }
    p.startBackDown = false;

    const uint32_t now = pads.ticks();
    const HotkeyBinding* toggle = bindingAt(app, kToggleBinding);
    if (toggle && toggle->gameControllerButton != -1)
        pollToggle(app, pads, k, toggle->gameControllerButton, now);
    const MusicSettings& s = app.settings;
    if (s.toggleLatchMode && p.latchOpen && since(now, p.latchTime) >= s.toggleLatchActiveTimeMs)
        p.latchOpen = false;

    const int actions = int(std::min<size_t>(app.input.bindings.size(), kControllerActions));
    for (int a = 0; a < actions; ++a)
        if (a != kToggleBinding)
            pollAction(app, pads, k, a);
}

// Volume up or down by one hundredth: the book's while the book has the controls, else the
// level of the volume toggle's current position, which is the level the user hears.
void controllerVolumeStep(App& app, bool up) {
    const float step = up ? 0.01f : -0.01f;
    if (app.display.view.audioBookControlActive) {
        setBookVolume(app, std::clamp(app.audiobooks.player.bookVolume + step, 0.0f, 1.0f));
        return;
    }
    MusicSettings& s = app.settings;
    float& level = app.audio.loudness.volumeToggleMode == 1 ? s.lowVolume : s.highVolume;
    level = std::clamp(level + step, 0.0f, 1.0f);
    s.volumeLevel = level;
    applyVolumeLevel(app);
}

// The favourite count of what plays up or down by one: an internet station becomes a favourite
// by it, and stops being one at 0; a song takes the action bindings' favourite steps.
void favoriteStep(App& app, bool up) {
    if (internetStationPlaying(app)) {
        setFavoriteCount(app, std::max(0, currentFavoriteCount(app) + (up ? 1 : -1)));
        return;
    }
    requestAction(app.input, up ? Action::FavoriteUp : Action::FavoriteDown);
}

// Key Bind 1 to 4 (actions 16 to 19): the binding's key with its modifiers, typed into the
// window that has the focus.
void injectBoundKey(App& app, int action) {
    injectKeyBind(app, action);
}

} // namespace

void openControllers(App& app) {
    openPads(app, "SDL could not initialize game controller subsystem! SDL Error: ");
}

void startControllers(App& app) {
    openPads(app, "SDL could not initialize! SDL Error: ");
}

void closeControllers(App& app) {
    PadService* pads = app.input.pads;
    if (!pads)
        return;
    for (int k = 0; k < kControllerSlots; ++k) {
        ControllerSlot& slot = app.input.controllers.slots[size_t(k)];
        if (slot.open)
            pads->close(k);
        slot = ControllerSlot{};
    }
    pads->stop();
}

void handleControllerEvents(App& app) {
    PadService* pads = app.input.pads;
    if (!pads)
        return;
    for (const PadEvent& e : pads->takeEvents()) {
        if (e.type == PadEvent::Type::Added) {
            if (e.device < 0 || e.device >= kControllerSlots || slotOpen(app, e.device))
                continue;
            logOut("Controller " + std::to_string(e.device) + " connected.");
        } else {
            logOut("Controller " + std::to_string(e.device) + " disconnected.");
        }
        closeControllers(app);
        openControllers(app);
    }
}

void pollControllers(App& app) {
    PadService* pads = app.input.pads;
    if (!pads)
        return;
    ControllerState& c = app.input.controllers;
    c.pollTick += 1;
    for (int k = 0; k < c.controllerCount && k < kControllerSlots; ++k)
        if (c.slots[size_t(k)].open)
            pollPad(app, *pads, k);
}

void performControllerAction(App& app, int action) {
    if (action < 0 || action >= kControllerActions)
        return;
    ControllerState& c = app.input.controllers;
    if (!c.actionRumbled[size_t(action)] && app.settings.useRumble) {
        rumblePad(app, c.activeController, app.settings.rumbleTime);
        c.actionRumbled[size_t(action)] = true;
    }
    switch (action) {
    case 7:
    case 8:
        favoriteStep(app, action == 7);
        return;
    case kVolumeUpAction:
    case kVolumeDownAction:
        controllerVolumeStep(app, action == kVolumeUpAction);
        return;
    case 16:
    case 17:
    case 18:
    case 19:
        injectBoundKey(app, action);
        return;
    default:
        break;
    }
    const Action a = padAction(action);
    if (a == Action::None)
        return; // the toggle and the spare slots do nothing
    requestAction(app.input, a);
    if (a == Action::PanelPlayPause)
        app.display.fullRepaintRequested = 1;
    if (a == Action::NextSoundfont)
        app.display.displayRefreshRequested = true;
}

std::vector<std::string> connectedControllerNames(const App& app) {
    std::vector<std::string> names;
    for (const ControllerSlot& slot : app.input.controllers.slots)
        if (slot.open)
            names.push_back(slot.name);
    return names;
}

PadType controllerPadType(const App& app, int slot) {
    if (!slotOpen(app, slot) || !app.input.pads)
        return PadType::Generic;
    switch (app.input.pads->kind(slot)) {
    case PadKind::Xbox:
        return PadType::Xbox;
    case PadKind::PlayStation:
        return PadType::PlayStation;
    case PadKind::Other:
        return PadType::Generic;
    case PadKind::Unknown:
        break;
    }
    const std::string& name = app.input.controllers.slots[size_t(slot)].name;
    if (name.find("Xbox") != std::string::npos)
        return PadType::Xbox;
    if (name.find("DualSense") != std::string::npos || name.find("DualShock") != std::string::npos)
        return PadType::PlayStation;
    return PadType::Generic;
}

PadType firstControllerType(const App& app) {
    const auto& slots = app.input.controllers.slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].open)
            return controllerPadType(app, int(i));
    return PadType::Generic;
}

int pressedControllerInput(const App& app) {
    if (!slotOpen(app, 0) || !app.input.pads)
        return -1;
    const PadService& pads = *app.input.pads;
    for (int button = 0; button <= 20; ++button)
        if (pads.button(0, button))
            return button;
    if (pads.axis(0, 4) > 0)
        return 21;
    if (pads.axis(0, 5) > 0)
        return 22;
    return -1;
}

} // namespace tr
