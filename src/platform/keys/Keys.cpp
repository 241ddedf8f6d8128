#include "platform/keys/Keys.hpp"

namespace tr {

bool RecordingKeys::registerHotkey(int id, int modifiers, int virtualKey) {
    for (const Grab& g : refused)
        if (g.modifiers == modifiers && g.virtualKey == virtualKey)
            return false;
    grabs_[id] = Grab{modifiers, virtualKey};
    return true;
}

} // namespace tr
