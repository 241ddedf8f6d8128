#pragma once
// The panel's controls as the main window serves them: timer 2001, the cursor, invalidation,
// the home action, the exit and the option windows, through the window's dispatch context.

#include "display/Controls.hpp"

class QKeyEvent;
class QWidget;

namespace tr {

struct WindowContext;

class WindowControlHost final : public ControlHost {
public:
    // `panel` gets the hand cursor.
    WindowControlHost(WindowContext& ctx, QWidget& panel);

    void setHandCursor(bool hand) override;
    void startTooltipTimer(int ms) override;
    void stopTooltipTimer() override;
    void invalidate(PixelRect r) override;
    void invalidateAll() override;
    void homeAction() override;
    void exitPlayer() override;
    void toggleBorderless() override;
    void openLibraryFolders() override;
    void stationListChanged() override;
    int doubleClickMs() const override;

private:
    WindowContext& ctx_;
    QWidget& panel_;
};

// The virtual-key code of a key event of the window (US layout for the shifted digits); 0 for
// keys without one.
int virtualKeyOf(const QKeyEvent& event);

} // namespace tr
