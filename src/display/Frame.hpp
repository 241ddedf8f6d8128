#pragma once
// One frame of the panel: the control slots emptied, the background, the screen that the view
// state picks, and the common elements. The end-of-song check and the copy to the window
// follow in the window layer.

namespace tr {

class Canvas;
struct DisplayState;
struct MusicSettings;
struct PanelModel;
struct Scale;

// One frame: the background, the screen the view state picks (audiobook browser, search
// chooser, a search, the mix screen, now playing or a station list page), then the controls
// common to every screen. Records every drawn control in `display.slots` and the breadcrumb
// items in `display.breadcrumbItems`; may ask for timer 2001 (`timer2001RequestMs`) and a
// display refresh.
void drawFrame(DisplayState& display, const MusicSettings& settings, const PanelModel& model,
               Canvas& canvas, const Scale& scale);

} // namespace tr
