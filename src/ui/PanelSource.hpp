#pragma once
// Gathers what the panel shows from the player's state (no Qt here).

namespace tr {

struct App;
struct PanelModel;

// Fills `model` for the next frame; also keeps the station line and the breadcrumb in the
// display state. `model` is reused from frame to frame.
void collectPanelModel(App& app, PanelModel& model);

// Rebuilds the station name list of the list pages (at start, and whenever the station list or
// the internet station list changes).
void rebuildStationNames(App& app);

} // namespace tr
