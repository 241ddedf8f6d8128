#pragma once
// The "Custom Equalizer" window: the target (music or audiobook), the presets, twelve sliders
// with their labels, "Reset EQ" and "Close". Every change is heard at once; both settings are
// saved when the window closes or changes target. User-interface thread.

class QWidget;

namespace tr {

struct App;

// Opens the window owned by `owner`, or raises it when it is open already. Returns it.
QWidget* openEqualiserWindow(App& app, QWidget* owner);

} // namespace tr
