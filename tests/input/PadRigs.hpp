#pragma once
// Pads that a test plugs in and presses: the recording service, or SDL's virtual joysticks
// behind the real SDL backend. Both give the logic a clock that moves only when the test says.

#include "platform/pads/Pads.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tr::test {

class PadRig {
public:
    struct Rumble {
        int device;
        uint16_t low;
        uint16_t high;
    };
    struct PadSpec {
        std::string name = "Test Pad";
        uint16_t vendor = 0; // USB ids; SDL tells a pad's type from them
        uint16_t product = 0;
    };

    virtual ~PadRig() = default;
    virtual PadService& service() = 0;
    // Plugs a pad in; returns its device index.
    virtual int plug(const PadSpec& spec) = 0;
    virtual void unplug(int device) = 0;
    virtual void setButton(int device, int button, bool down) = 0;
    // A trigger (axis 4 or 5) as the logic will read it, 0 to 32767.
    virtual void setTrigger(int device, int axis, int value) = 0;
    virtual void advance(uint32_t ms) = 0;
    // Rumbles the pads received, with their strengths (durations: the recording rig only).
    virtual std::vector<Rumble> rumbles() const = 0;
};

std::unique_ptr<PadRig> makeRecordingRig();
// Null, after a line on stderr, when SDL cannot attach a virtual joystick here.
std::unique_ptr<PadRig> makeSdlRig();

} // namespace tr::test
