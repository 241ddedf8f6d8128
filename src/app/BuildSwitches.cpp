#include "app/Startup.hpp"

namespace tr {

BuildSwitches buildSwitches() {
    BuildSwitches s;
    s.portableVersion = TR_PORTABLE_VERSION;
    s.companionFolderMode = TR_COMPANION_FOLDER_MODE;
    return s;
}

} // namespace tr
