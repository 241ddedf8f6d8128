#pragma once
// The audiobook browser screen: the ten list cells of the current page with their finished
// marks, progress bars and play marker, and the browser's own controls below.

namespace tr {

class PanelPainter;
struct BookBrowserModel;
struct DisplayState;
struct TextCellStyle;

// Records the cells and the controls 17 to 20, 23 and 24 in `display.slots`.
void drawBookBrowser(PanelPainter& painter, DisplayState& display, const BookBrowserModel& model,
                     const TextCellStyle& cellStyle);
// "Page n of m", drawn over the station panel like the search counts.
void drawBookBrowserPageLine(PanelPainter& painter, const BookBrowserModel& model);

} // namespace tr
