#pragma once
// The launchers of the option windows: one function per window, each creating its window owned
// by the main window. The windows themselves live in their subsystem's ui/ folder; until one is
// built its launcher does nothing.

#include "ui/Commands.hpp"

class QWidget;

namespace tr {

struct App;

using Launcher = void (*)(App& app, QWidget* owner);

struct LauncherEntry {
    OptionWindow window;
    const char* windowClass;
    const char* title;
    int width;
    int height;
    Launcher launch;
};

const std::vector<LauncherEntry>& launchers();
const LauncherEntry* launcherFor(OptionWindow window);

} // namespace tr
