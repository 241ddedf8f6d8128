#include "input/PadRigs.hpp"

#include "platform/pads/sdl/SdlPads.hpp"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tr::test {
namespace {

class RecordingRig final : public PadRig {
public:
    PadService& service() override { return pads_; }
    int plug(const PadSpec& spec) override {
        RecordingPads::Pad pad;
        pad.name = spec.name;
        return pads_.plug(pad);
    }
    void unplug(int device) override { pads_.unplug(device); }
    void setButton(int device, int button, bool down) override {
        pads_.device(device).buttons.at(size_t(button)) = down;
    }
    void setTrigger(int device, int axis, int value) override {
        pads_.device(device).axes.at(size_t(axis)) = value;
    }
    void advance(uint32_t ms) override { pads_.clock += ms; }
    std::vector<Rumble> rumbles() const override {
        std::vector<Rumble> out;
        for (const RecordingPads::Rumble& r : pads_.rumbles)
            out.push_back(Rumble{r.slot, r.low, r.high});
        return out;
    }

private:
    RecordingPads pads_;
};

// The SDL backend with the test's clock in place of SDL's.
class ClockedPads final : public PadService {
public:
    explicit ClockedPads(std::unique_ptr<PadService> inner) : inner_(std::move(inner)) {}
    bool start() override { return inner_->start(); }
    void stop() override { inner_->stop(); }
    int deviceCount() override { return inner_->deviceCount(); }
    bool isGameController(int device) override { return inner_->isGameController(device); }
    bool open(int device) override { return inner_->open(device); }
    void close(int slot) override { inner_->close(slot); }
    std::string name(int slot) const override { return inner_->name(slot); }
    PadKind kind(int slot) const override { return inner_->kind(slot); }
    std::string buttonName(int button) const override { return inner_->buttonName(button); }
    bool button(int slot, int button) const override { return inner_->button(slot, button); }
    int axis(int slot, int axis) const override { return inner_->axis(slot, axis); }
    bool rumble(int slot, uint16_t low, uint16_t high, uint32_t ms) override {
        return inner_->rumble(slot, low, high, ms);
    }
    std::vector<PadEvent> takeEvents() override { return inner_->takeEvents(); }
    uint32_t ticks() const override { return clock; }
    std::string lastError() const override { return inner_->lastError(); }

    uint32_t clock = 1000;

private:
    std::unique_ptr<PadService> inner_;
};

// Virtual joysticks shaped as game controllers. The rig holds the joystick subsystem and a
// joystick of each pad itself, as other code in the process would, so the pads stay attached
// while the player closes and reopens its controllers.
class SdlRig final : public PadRig {
public:
    SdlRig() : pads_(makeSdlPads()) {}
    ~SdlRig() override {
        pads_.stop();
        for (auto& p : attached_)
            SDL_JoystickClose(p->joystick);
        while (SDL_NumJoysticks() > 0 && SDL_JoystickDetachVirtual(0) == 0) {
        }
        if (joystickHeld_)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    bool hold() {
        setenv("SDL_VIDEODRIVER", "dummy", 1); // no display is needed or used
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        joystickHeld_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        return joystickHeld_;
    }

    PadService& service() override { return pads_; }

    int plug(const PadSpec& spec) override {
        auto pad = std::make_unique<Pad>();
        pad->rig = this;
        pad->name = spec.name;
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.vendor_id = spec.vendor;
        d.product_id = spec.product;
        d.name = pad->name.c_str();
        d.userdata = pad.get();
        d.Rumble = &SdlRig::onRumble;
        const int device = SDL_JoystickAttachVirtualEx(&d);
        if (device < 0)
            return -1;
        pad->joystick = SDL_JoystickOpen(device);
        pad->device = device;
        // A joystick axis at rest is 0, which a controller reads as a half-pressed trigger.
        setTriggerOf(*pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        setTriggerOf(*pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
        attached_.push_back(std::move(pad));
        return device;
    }

    void unplug(int device) override {
        for (auto it = attached_.begin(); it != attached_.end(); ++it) {
            if ((*it)->device != device)
                continue;
            SDL_JoystickClose((*it)->joystick);
            SDL_JoystickDetachVirtual(device);
            attached_.erase(it);
            for (auto& p : attached_)
                if (p->device > device)
                    --p->device; // SDL numbers the devices after it one lower
            return;
        }
    }

    void setButton(int device, int button, bool down) override {
        SDL_JoystickSetVirtualButton(find(device).joystick, button, down ? 1 : 0);
    }
    void setTrigger(int device, int axis, int value) override {
        setTriggerOf(find(device), axis, value);
    }
    void advance(uint32_t ms) override { pads_.clock += ms; }
    std::vector<Rumble> rumbles() const override { return rumbles_; }

private:
    struct Pad {
        SdlRig* rig = nullptr;
        std::string name;
        SDL_Joystick* joystick = nullptr;
        int device = -1;
    };

    static int SDLCALL onRumble(void* userdata, Uint16 low, Uint16 high) {
        auto* pad = static_cast<Pad*>(userdata);
        if (low != 0 || high != 0) // SDL stops a timed rumble with a zero one
            pad->rig->rumbles_.push_back(Rumble{pad->device, low, high});
        return 0;
    }

    // SDL maps a trigger's joystick axis (-32768 to 32767) onto 0 to 32767, rounding down.
    static void setTriggerOf(Pad& pad, int axis, int value) {
        const double raw = std::ceil(double(value) * 65535.0 / 32767.0) - 32768.0;
        SDL_JoystickSetVirtualAxis(pad.joystick, axis, Sint16(raw));
    }

    Pad& find(int device) {
        for (auto& p : attached_)
            if (p->device == device)
                return *p;
        std::abort();
    }

    ClockedPads pads_;
    std::vector<std::unique_ptr<Pad>> attached_; // SDL holds each record's address

    bool joystickHeld_ = false;
    std::vector<Rumble> rumbles_;
};

} // namespace

std::unique_ptr<PadRig> makeRecordingRig() {
    return std::make_unique<RecordingRig>();
}

std::unique_ptr<PadRig> makeSdlRig() {
    auto rig = std::make_unique<SdlRig>();
    if (!rig->hold()) {
        std::fprintf(stderr, "SDL has no joystick subsystem here: %s\n", SDL_GetError());
        return nullptr;
    }
    return rig;
}

} // namespace tr::test
