#include "display/BookBrowser.hpp"

#include "display/PanelModel.hpp"
#include "display/PanelPainter.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tr {
namespace {

constexpr Rgb kCyan{0, 255, 255};

Rgb darker(Rgb c) {
    return Rgb{static_cast<uint8_t>(c.r * 9 / 10), static_cast<uint8_t>(c.g * 9 / 10),
               static_cast<uint8_t>(c.b * 9 / 10)};
}

} // namespace

void drawBookBrowser(PanelPainter& p, DisplayState& d, const BookBrowserModel& m,
                     const TextCellStyle& cellStyle) {
    const ColorRoles& c = p.colors();
    const Scale& scale = p.scale();
    for (size_t cell = 0; cell < m.page.size() && cell < 10; ++cell) {
        const BookBrowserEntry& e = m.page[cell];
        const float x = 13.0f + 234.0f * static_cast<float>(cell % 2);
        const float y = 15.0f + 14.0f * static_cast<float>(cell / 2);
        TextCellStyle st = cellStyle;
        if (e.finished)
            st.text = darker(st.text);
        if (e.playing)
            st.border = kCyan;
        if (e.finished)
            st.leftPad = 12;
        if (e.progress > 0)
            st.rightPad = 48;
        else if (e.playing)
            st.rightPad = 12;
        const PixelRect r = p.drawTextCell(x, y, 232, 12, st, e.name);
        d.slots.listCells[cell] = r;
        if (e.finished)
            p.drawTick(scale.rect(x + 1, y + 1, 10, 10), st.text);
        if (e.progress > 0)
            p.drawProgressBar(x + 186, y + 3.5f, 14, 5, e.progress, st.text, c.background, st.text);
        if (e.playing)
            p.drawPlayMarker(scale.rect(x + 232 - 9, y + 2, 7, 8), kCyan);
    }

    auto& f = d.slots;
    f.at(PanelSlot::InProgressBooks) = p.drawGlyphAt(450, 84, 15, c.text, 50);
    f.at(PanelSlot::AllBooks) = p.drawGlyphAt(430, 84, 15, c.text, 48);
    f.at(PanelSlot::CloseBrowser) = p.drawGlyphAt(410, 84, 15, c.text, 7);
    if (m.level > 0)
        f.at(PanelSlot::BrowserUp) = p.drawGlyphAt(195, 84, 15, c.text, 27);
    f.at(PanelSlot::SlowerBook) = p.drawGlyphAt(11, 85, 15, c.text, 52);
    f.at(PanelSlot::FasterBook) = p.drawGlyphAt(105, 85, 15, c.text, 51);
    const int single = textflag::Left | textflag::SingleLine;
    p.drawText(25, 87, 120, 15, 9, 0, false, single, true, c.text, c.text, "Playback Speed:");
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.0f%%", static_cast<double>(m.speedPercent));
    p.drawText(88, 87, 40, 15, 9, 0, false, single, true, c.text, c.text, speed);
}

void drawBookBrowserPageLine(PanelPainter& p, const BookBrowserModel& m) {
    const ColorRoles& c = p.colors();
    const std::string pageLine =
        "Page " + std::to_string(m.pageIndex + 1) + " of " + std::to_string(m.pages);
    p.drawText(90, 126, 300, 28, 10, 0, false, textflag::Center | textflag::SingleLine, false,
               c.text, c.text, pageLine);
}

} // namespace tr
