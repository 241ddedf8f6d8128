#pragma once
// The process-wide state of this subsystem, a member of the application object.

namespace tr {

struct CompanionState {};

} // namespace tr
