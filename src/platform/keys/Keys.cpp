#include "platform/keys/Keys.hpp"

namespace tr {

bool RecordingKeys::registerHotkey(int id, int modifiers, int virtualKey) {
    if (virtualKey == 0) // no key: nothing to grab, as on a real keyboard
        return false;
    for (const Grab& g : refused)
        if (g.modifiers == modifiers && g.virtualKey == virtualKey)
            return false;
    grabs_[id] = Grab{modifiers, virtualKey};
    return true;
}

bool RecordingKeys::sendKeyEvent(int virtualKey, bool down) {
    if (!canSendKey(virtualKey))
        return false;
    sent.push_back(Sent{virtualKey, down, std::chrono::steady_clock::now()});
    return true;
}

} // namespace tr
