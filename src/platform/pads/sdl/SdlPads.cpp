#include "platform/pads/sdl/SdlPads.hpp"

#include <SDL.h>

namespace tr {
namespace {

PadKind kindOf(SDL_GameControllerType type) {
    switch (type) {
    case SDL_CONTROLLER_TYPE_UNKNOWN:
    case SDL_CONTROLLER_TYPE_VIRTUAL:
        return PadKind::Unknown;
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE:
        return PadKind::Xbox;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
        return PadKind::PlayStation;
    default:
        return PadKind::Other;
    }
}

class SdlPads final : public PadService {
public:
    SdlPads() = default;
    ~SdlPads() override { stop(); }
    SdlPads(const SdlPads&) = delete;
    SdlPads& operator=(const SdlPads&) = delete;

    bool start() override {
        if (started_)
            return true;
        // Read when the subsystem starts: pads are heard while a game has the focus, and SDL
        // leaves SIGINT and SIGTERM to the player.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        started_ = true;
        return true;
    }

    void stop() override {
        for (int slot = 0; slot < kPadSlots; ++slot)
            close(slot);
        if (!started_)
            return;
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        started_ = false;
    }

    int deviceCount() override { return started_ ? SDL_NumJoysticks() : 0; }
    bool isGameController(int device) override {
        return started_ && SDL_IsGameController(device) == SDL_TRUE;
    }

    bool open(int device) override {
        if (!started_ || device < 0 || device >= kPadSlots) {
            SDL_SetError("No game controller %d", device);
            return false;
        }
        close(device);
        pads_[size_t(device)] = SDL_GameControllerOpen(device);
        return pads_[size_t(device)] != nullptr;
    }

    void close(int slot) override {
        if (SDL_GameController* pad = at(slot)) {
            SDL_GameControllerClose(pad);
            pads_[size_t(slot)] = nullptr;
        }
    }

    std::string name(int slot) const override {
        const char* n = at(slot) ? SDL_GameControllerName(at(slot)) : nullptr;
        return n ? n : "";
    }
    PadKind kind(int slot) const override {
        return at(slot) ? kindOf(SDL_GameControllerGetType(at(slot))) : PadKind::Unknown;
    }
    std::string buttonName(int button) const override {
        if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX)
            return "";
        const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
        return n ? n : "";
    }

    bool button(int slot, int button) const override {
        return at(slot) && button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX &&
               SDL_GameControllerGetButton(at(slot), SDL_GameControllerButton(button)) != 0;
    }
    int axis(int slot, int axis) const override {
        if (!at(slot) || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
            return 0;
        return SDL_GameControllerGetAxis(at(slot), SDL_GameControllerAxis(axis));
    }
    bool rumble(int slot, uint16_t low, uint16_t high, uint32_t ms) override {
        if (!at(slot)) {
            SDL_SetError("Game controller %d is not open", slot);
            return false;
        }
        return SDL_GameControllerRumble(at(slot), low, high, ms) == 0;
    }

    std::vector<PadEvent> takeEvents() override {
        std::vector<PadEvent> out;
        if (!started_)
            return out;
        // Pumping the queue also reads the pads' new state. The player reads no other SDL
        // event, so the rest are dropped here and the queue never fills.
        SDL_Event e;
        while (SDL_PollEvent(&e) == 1) {
            if (e.type == SDL_CONTROLLERDEVICEADDED)
                out.push_back(PadEvent{PadEvent::Type::Added, e.cdevice.which});
            else if (e.type == SDL_CONTROLLERDEVICEREMOVED)
                out.push_back(PadEvent{PadEvent::Type::Removed, e.cdevice.which});
        }
        return out;
    }

    uint32_t ticks() const override { return SDL_GetTicks(); }
    std::string lastError() const override { return SDL_GetError(); }

private:
    SDL_GameController* at(int slot) const {
        return slot >= 0 && slot < kPadSlots ? pads_[size_t(slot)] : nullptr;
    }

    bool started_ = false;
    std::array<SDL_GameController*, kPadSlots> pads_{};
};

} // namespace

std::unique_ptr<PadService> makeSdlPads() {
    return std::make_unique<SdlPads>();
}

} // namespace tr
