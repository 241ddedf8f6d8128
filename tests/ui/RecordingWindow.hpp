#pragma once
// A WindowControl that records what the tables ask of the window.

#include "ui/Commands.hpp"

#include <map>
#include <vector>

namespace tr::test {

class RecordingWindow final : public WindowControl {
public:
    void invalidate(PixelRect r) override { invalidated.push_back(r); }
    void invalidateAll() override { ++fullRepaints; }
    void startTimer(int id, int ms) override { running[id] = ms; }
    void stopTimer(int id) override { running.erase(id); }
    bool isBorderless() const override { return borderless; }
    void toggleBorderless() override {
        borderless = !borderless;
        ++toggles;
    }
    void quit() override { ++quits; }
    void openWindow(OptionWindow w) override { opened.push_back(w); }

    std::vector<PixelRect> invalidated;
    int fullRepaints = 0;
    std::map<int, int> running; // timer id -> period
    bool borderless = false;
    int toggles = 0;
    int quits = 0;
    std::vector<OptionWindow> opened;
};

} // namespace tr::test
