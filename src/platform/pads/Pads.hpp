#pragma once
// Game controllers as the logic sees them. A pad is opened into slot k when it is joystick
// device k (only devices 0 to 7 are served); buttons and axes use the standard game-controller
// numbering (buttons 0 to 20; axes 0 to 5, the triggers being 4 and 5). The pads' state is
// brought up to date by takeEvents, which the controller poll calls first.
//
// Every call is made on the user-interface thread.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tr {

inline constexpr int kPadSlots = 8;

// The maker family of a pad as the backend knows it from the device itself.
enum class PadKind { Unknown, Xbox, PlayStation, Other };

struct PadEvent {
    enum class Type { Added, Removed };
    Type type = Type::Added;
    int device = 0; // Added: the joystick device index; Removed: the pad's instance id
};

class PadService {
public:
    virtual ~PadService() = default;

    // Starts the game-controller subsystem; true when it runs (also when it already did).
    // False, with the reason in lastError(), when it cannot start.
    virtual bool start() = 0;
    // Closes every open pad and stops what start() started. Does nothing when this service
    // has not started it, so a second stop never touches what other code (audio) started.
    virtual void stop() = 0;

    // Joystick devices present now; 0 when not started.
    virtual int deviceCount() = 0;
    virtual bool isGameController(int device) = 0;
    // Opens device `device` into slot `device`. False, with lastError(), when it cannot.
    virtual bool open(int device) = 0;
    virtual void close(int slot) = 0;
    virtual std::string name(int slot) const = 0;
    virtual PadKind kind(int slot) const = 0;
    // The backend's own name of a button ("a", "leftshoulder"); empty when it has none.
    virtual std::string buttonName(int button) const = 0;

    // State of an open pad; false and 0 for a slot that is not open or an unknown input.
    virtual bool button(int slot, int button) const = 0;
    virtual int axis(int slot, int axis) const = 0;
    // Both motors at these strengths for `ms` milliseconds (ms > 0). False, with lastError(),
    // when the pad cannot rumble.
    virtual bool rumble(int slot, uint16_t low, uint16_t high, uint32_t ms) = 0;

    // The connect and disconnect events since the last call, oldest first; brings the open
    // pads' state up to date.
    virtual std::vector<PadEvent> takeEvents() = 0;
    // A millisecond clock.
    virtual uint32_t ticks() const = 0;
    virtual std::string lastError() const = 0;
};

// For tests: pads plugged in, pressed and unplugged by hand, a clock set by hand, and every
// rumble and start/stop recorded.
class RecordingPads final : public PadService {
public:
    struct Pad {
        std::string name = "Test Pad";
        PadKind kind = PadKind::Unknown;
        bool gameController = true;
        bool opens = true;   // open() succeeds
        bool rumbles = true; // rumble() succeeds
        std::array<bool, 21> buttons{};
        std::array<int, 6> axes{};
        int instanceId = 0;
    };
    struct Rumble {
        int slot;
        uint16_t low;
        uint16_t high;
        uint32_t ms;
    };

    bool start() override;
    void stop() override;
    int deviceCount() override;
    bool isGameController(int device) override;
    bool open(int device) override;
    void close(int slot) override;
    std::string name(int slot) const override;
    PadKind kind(int slot) const override;
    std::string buttonName(int button) const override;
    bool button(int slot, int button) const override;
    int axis(int slot, int axis) const override;
    bool rumble(int slot, uint16_t low, uint16_t high, uint32_t ms) override;
    std::vector<PadEvent> takeEvents() override;
    uint32_t ticks() const override { return clock; }
    std::string lastError() const override { return error_; }

    // Plugs a pad in as the next device, with an Added event (as the subsystem gives one for
    // every pad present when it starts). Returns its device index.
    int plug(Pad pad);
    // Unplugs device `device`, with a Removed event carrying its instance id.
    void unplug(int device);
    Pad& device(int index) { return devices_.at(size_t(index)); }
    bool isOpen(int slot) const;

    bool startFails = false;
    uint32_t clock = 1000;
    std::vector<Rumble> rumbles;
    int starts = 0; // start() calls that started the subsystem
    int stops = 0;  // stop() calls that stopped it

private:
    const Pad* openPad(int slot) const;

    std::vector<Pad> devices_;
    std::array<int, kPadSlots> open_{-1, -1, -1, -1, -1, -1, -1, -1}; // instance id per slot
    std::deque<PadEvent> events_;
    bool started_ = false;
    int nextInstance_ = 0;
    std::string error_;
};

} // namespace tr
