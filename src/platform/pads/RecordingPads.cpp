#include "platform/pads/Pads.hpp"

#include <algorithm>

namespace tr {

bool RecordingPads::start() {
    if (started_)
        return true;
    if (startFails) {
        error_ = "no game controller subsystem";
        return false;
    }
    started_ = true;
    ++starts;
    for (size_t i = 0; i < devices_.size(); ++i)
        events_.push_back(PadEvent{PadEvent::Type::Added, int(i)});
    return true;
}

void RecordingPads::stop() {
    if (!started_)
        return;
    open_.fill(-1);
    events_.clear();
    started_ = false;
    ++stops;
}

int RecordingPads::deviceCount() {
    return started_ ? int(devices_.size()) : 0;
}

bool RecordingPads::isGameController(int device) {
    return started_ && device >= 0 && size_t(device) < devices_.size() &&
           devices_[size_t(device)].gameController;
}

bool RecordingPads::open(int device) {
    if (!isGameController(device) || device >= kPadSlots) {
        error_ = "no such game controller";
        return false;
    }
    const Pad& pad = devices_[size_t(device)];
    if (!pad.opens) {
        error_ = "the device is busy";
        return false;
    }
    open_[size_t(device)] = pad.instanceId;
    return true;
}

void RecordingPads::close(int slot) {
    if (slot >= 0 && slot < kPadSlots)
        open_[size_t(slot)] = -1;
}

const RecordingPads::Pad* RecordingPads::openPad(int slot) const {
    if (slot < 0 || slot >= kPadSlots || open_[size_t(slot)] < 0)
        return nullptr;
    const int id = open_[size_t(slot)];
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [id](const Pad& p) { return p.instanceId == id; });
    return it == devices_.end() ? nullptr : &*it;
}

bool RecordingPads::isOpen(int slot) const {
    return openPad(slot) != nullptr;
}

std::string RecordingPads::name(int slot) const {
    const Pad* p = openPad(slot);
    return p ? p->name : std::string();
}

PadKind RecordingPads::kind(int slot) const {
    const Pad* p = openPad(slot);
    return p ? p->kind : PadKind::Unknown;
}

std::string RecordingPads::buttonName(int button) const {
    static const char* const names[] = {"a", "b", "x", "y", "back", "guide", "start"};
    return button >= 0 && button < 7 ? names[button] : "";
}

bool RecordingPads::button(int slot, int button) const {
    const Pad* p = openPad(slot);
    return p && button >= 0 && button < int(p->buttons.size()) && p->buttons[size_t(button)];
}

int RecordingPads::axis(int slot, int axis) const {
    const Pad* p = openPad(slot);
    return p && axis >= 0 && axis < int(p->axes.size()) ? p->axes[size_t(axis)] : 0;
}

bool RecordingPads::rumble(int slot, uint16_t low, uint16_t high, uint32_t ms) {
    const Pad* p = openPad(slot);
    if (!p || !p->rumbles) {
        error_ = "rumble is not supported";
        return false;
    }
    rumbles.push_back(Rumble{slot, low, high, ms});
    return true;
}

std::vector<PadEvent> RecordingPads::takeEvents() {
    std::vector<PadEvent> out(events_.begin(), events_.end());
    events_.clear();
    return out;
}

int RecordingPads::plug(Pad pad) {
    pad.instanceId = nextInstance_++;
    devices_.push_back(std::move(pad));
    const int index = int(devices_.size()) - 1;
    if (started_)
        events_.push_back(PadEvent{PadEvent::Type::Added, index});
    return index;
}

void RecordingPads::unplug(int device) {
    const int id = devices_.at(size_t(device)).instanceId;
    devices_.erase(devices_.begin() + device);
    if (started_)
        events_.push_back(PadEvent{PadEvent::Type::Removed, id});
}

} // namespace tr
