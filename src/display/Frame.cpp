#include "display/Frame.hpp"

#include "app/Settings.hpp"
#include "display/BookBrowser.hpp"
#include "display/PanelModel.hpp"
#include "display/PanelPainter.hpp"
#include "display/PanelText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tr {
namespace {

constexpr Rgb kRed{255, 0, 0};

// printf into a short line; every panel text fits 256 bytes.
template <typename... Args> std::string format(const char* fmt, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// A level or value that is not a number (no stream to measure) is shown as 0.
double shown(double v) {
    return std::isfinite(v) ? v : 0.0;
}

struct MinSec {
    int m;
    int s;
};
// Whole seconds; 0 for a negative time (unknown) or one that is not a finite number.
int wholeSeconds(double seconds) {
    return seconds > 0 && seconds < 2e9 ? static_cast<int>(seconds) : 0;
}

MinSec minSec(double seconds) {
    const int t = wholeSeconds(seconds);
    return {t / 60, t % 60};
}

class FrameDrawer {
public:
    FrameDrawer(DisplayState& d, const MusicSettings& s, const PanelModel& m, Canvas& canvas,
                const Scale& scale)
        : d_(d), s_(s), m_(m), scale_(scale), c_(colorRoles(s)),
          p_(canvas, scale, c_, &d.displayTexture, s.textureAlpha) {}

    void run() {
        d_.slots.clear();
        d_.breadcrumbItems.clear();
        d_.noMusicFolderBreadcrumb = false;
        p_.canvas().fillBackground(c_.background, &d_.backgroundTexture, s_.bkTextureAlpha);
        const ViewState& v = d_.view;
        bool controlSlot11 = false;
        if (m_.audioBookMode) {
            lcdPanel();
            drawBookBrowser(p_, d_, m_.bookBrowser, listCellStyle());
        } else if (v.searchChooserOpen) {
            choiceScreen();
        } else if (m_.stationSearchOpen) {
            searchScreen(true);
        } else if (m_.songSearchOpen) {
            searchScreen(false);
        } else if (v.radioSettingsView != 0) {
            mixScreen();
            controlSlot11 = true;
        } else if (v.pageIndex == -1) {
            nowPlaying();
            controlSlot11 = true;
        } else {
            stationListPage();
        }
        commonElements(controlSlot11);
    }

private:
    void lcdPanel() {
        p_.drawLcdPanel(2, 12, 490, 85, 20, c_.text, scale_.x, c_.display, s_.textureAlpha);
    }

    TextCellStyle listCellStyle() const {
        TextCellStyle st;
        st.fontSize = 12;
        st.bold = true;
        st.verticalCentre = true;
        st.border = c_.display;
        st.text = c_.display;
        st.fill = c_.text;
        st.borderWidth = 1;
        return st;
    }

    // The 10 list cells of a page, items[first + cell].
    void listCells(const std::vector<std::string>& items, size_t first, int playing = -1) {
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 2; ++col) {
                const size_t cell = static_cast<size_t>(row * 2 + col);
                const size_t i = first + cell;
                if (i >= items.size())
                    return;
                TextCellStyle st = listCellStyle();
                if (static_cast<int>(i) == playing) {
                    st.textureAlpha = s_.textureAlpha + 10;
                    st.border = kRed;
                }
                d_.slots.listCells[cell] = p_.drawTextCell(
                    13.0f + 234.0f * col, 15.0f + 14.0f * row, 232, 12, st, items[i]);
            }
        }
    }

    void choiceScreen() {
        lcdPanel();
        const char* labels[2] = {"Local Song", "Internet Stations"};
        const float xs[2] = {12, 257};
        for (int i = 0; i < 2; ++i) {
            TextCellStyle st;
            st.fontSize = 14;
            st.bold = true;
            st.borderWidth = 1;
            st.verticalCentre = true;
            st.fill = c_.text;
            st.text = c_.display;
            st.border = d_.view.chooserHover == i + 1 ? kRed : c_.text;
            d_.slots.choiceButtons[static_cast<size_t>(i)] =
                p_.drawTextCell(xs[i], 32, 225, 40, st, labels[i]);
        }
    }

    void stationListPage() {
        lcdPanel();
        if (d_.view.pageIndex < 0)
            return;
        listCells(d_.stationNames, static_cast<size_t>(d_.view.pageIndex) * 10);
    }

    void searchScreen(bool stations) {
        const std::string& q = m_.searchQuery;
        const char* message = nullptr;
        if (q.empty() || q[0] == ' ')
            message = stations ? "Type in a Tag." : "Type in a song name.";
        else if (m_.searchResults.empty())
            message = stations ? "No stations found." : "No song found.";
        if (message) {
            p_.drawTextPanel(2, 12, 490, 85, 26, false, c_.text, c_.text, c_.display, message);
        } else {
            lcdPanel();
            const int page = std::max(d_.view.pageIndex, -1) + 1;
            listCells(m_.searchResults, static_cast<size_t>(page) * 10,
                      stations ? m_.playingResult : -1);
        }
        if (stations && m_.searchResultPlaying)
            playingResultPanel();
    }

    void playingResultPanel() {
        p_.drawLcdPanel(3, 100, 60, 50, 15, c_.text, scale_.min(), c_.display, s_.textureAlpha);
        const float ys[4] = {103, 112, 121, 130};
        for (size_t i = 0; i < m_.playingResultTags.size() && i < 4; ++i)
            p_.drawText(5, ys[i], 56, 9, 9, 0, false, textflag::Center | textflag::SingleLine, true,
                        c_.text, c_.text, m_.playingResultTags[i]);
        TextCellStyle st;
        st.fontSize = 9;
        st.borderWidth = 1;
        st.verticalCentre = true;
        const bool hover = d_.view.addStationHover;
        st.fill = hover ? c_.display : c_.text;
        st.text = hover ? c_.text : c_.display;
        st.border = c_.text;
        d_.slots.addStation = p_.drawTextCell(3, 142, 60, 9, st, "Add Station");
    }

    void mixScreen() {
        lcdPanel();
        if (d_.view.pageIndex == -1) {
            const int values[5] = {s_.rawMIDI, s_.rawMP3, s_.rawTracker, s_.rawFav, s_.rawRadio};
            const char* labels[5] = {"MIDI: %.1f%%", "MP3: %.1f%%", "tracker: %.1f%%",
                                     "Favorite: %.1f%%", "Internet Radio: %.1f%%"};
            double sum = 0;
            for (int v : values)
                sum += v;
            for (int i = 0; i < 5; ++i) {
                const float y = 17.0f + 13.0f * i;
                d_.slots.mixBars[static_cast<size_t>(i)] =
                    p_.drawMixBar(y, c_.background, c_.text, values[i] / 100.0);
                // All five weights at 0 show 0 % rather than a division by zero.
                const double share = sum > 0 ? values[i] * 100.0 / sum : 0.0;
                p_.drawText(15, y - 1, 150, 15, 14, 0, false, textflag::Left | textflag::SingleLine,
                            true, c_.text, c_.text, format(labels[i], share));
            }
        } else {
            const double values[5] = {
                s_.songPlayDurationMin / 600.0, s_.songPlayDurationMax / 600.0,
                s_.iSongPlayDurationMin / 600.0, s_.iSongPlayDurationMax / 600.0,
                s_.FADE_DURATION_MS / 20000.0};
            const std::string labels[5] = {format("Min (sec): %d", s_.songPlayDurationMin),
                                           format("Max (sec): %d", s_.songPlayDurationMax),
                                           format("iRado Min (sec): %d", s_.iSongPlayDurationMin),
                                           format("iRadio Max (sec): %d", s_.iSongPlayDurationMax),
                                           format("Fade (sec): %d", s_.FADE_DURATION_MS / 1000)};
            for (int i = 0; i < 5; ++i) {
                const float y = 17.0f + 13.0f * i;
                d_.slots.mixBars[static_cast<size_t>(i)] =
                    p_.drawMixBar(y, c_.background, c_.text, values[i]);
                p_.drawText(10, 14.0f + 13.0f * i, 200, 15, 14, 0, false,
                            textflag::Left | textflag::SingleLine, true, c_.text, c_.text,
                            labels[i]);
            }
        }
    }

    void armTooltipExpiry() {
        if (!d_.view.tooltipExpiryArmed) {
            d_.view.tooltipExpiryArmed = true;
            d_.timer2001RequestMs = 3000;
            d_.displayRefreshRequested = true;
        }
    }

    std::string bigLine() {
        const ViewState& v = d_.view;
        if (m_.volumeKeyLatched || v.volumePopupShown) {
            armTooltipExpiry();
            if (m_.internetStationPlaying && v.audioBookControlActive)
                return format("Book Volume %.2f", shown(m_.bookVolume));
            const bool high = m_.volumeToggleHigh;
            const double level = high ? s_.highVolume : s_.lowVolume;
            if (m_.internetStationPlaying)
                return format("%.2f | RMS: %.0f", level, level * 35000.0);
            return format(high ? "High Vol: %.2f | RMS: %.0f" : "Low Vol: %.2f | RMS: %.0f", level,
                          level * 35000.0);
        }
        if (!m_.internetStationPlaying && !m_.hasPlayableSong)
            return "Add music to the library";
        if (v.tooltipPending && !v.tooltipsOff) {
            armTooltipExpiry();
            return v.tooltipText;
        }
        return m_.title;
    }

    std::string timeLine() const {
        const double vol = shown(m_.volume), rms = shown(m_.loudness);
        if (d_.view.audioBookControlActive) {
            auto hms = [](double t) {
                const int x = wholeSeconds(t);
                return std::array<int, 3>{x / 3600, x / 60 % 60, x % 60};
            };
            auto p = hms(m_.bookPosition), l = hms(m_.bookLength);
            return format("Time: %02d:%02d:%02d / %02d:%02d:%02d  Vol: %.2f | RMS %5.0f", p[0],
                          p[1], p[2], l[0], l[1], l[2], shown(m_.bookVolume),
                          shown(m_.bookLoudness));
        }
        const MinSec pos = minSec(m_.position);
        const MinSec fade = minSec(m_.fadeOutStart);
        const MinSec left = minSec(m_.fadeOutStart - m_.position);
        if (m_.internetStationPlaying) {
            if (m_.stationMode == 4) {
                if (m_.realTimeVolume)
                    return format("Time: %02d:%02d  Vol: %.2f | %5.0f", pos.m, pos.s, vol, rms);
                return format("Time: %02d:%02d  Vol: %.2f", pos.m, pos.s, vol);
            }
            if (m_.realTimeVolume)
                return format(
                    "Time: %02d:%02d  Fade Out in: %02d:%02d | %02d:%02d Vol: %.2f | %5.0f", pos.m,
                    pos.s, left.m, left.s, fade.m, fade.s, vol, rms);
            return format("Time: %02d:%02d  Fade Out in: %02d:%02d | %02d:%02d Vol: %.2f", pos.m,
                          pos.s, left.m, left.s, fade.m, fade.s, vol);
        }
        const MinSec len = minSec(m_.length);
        if (m_.realTimeVolume)
            return format(
                "Time: %02d:%02d / %02d:%02d  Fade Out: %02d:%02d | %02d:%02d  Play Count: "
                "%d Vol: %.2f | %5.0f ",
                pos.m, pos.s, len.m, len.s, left.m, left.s, fade.m, fade.s, m_.playCount, vol, rms);
        return format("Time: %02d:%02d / %02d:%02d  Fade Out: %02d:%02d | %02d:%02d  Play Count: "
                      "%d Vol: %.2f ",
                      pos.m, pos.s, len.m, len.s, left.m, left.s, fade.m, fade.s, m_.playCount,
                      vol);
    }

    void nowPlaying() {
        const ViewState& v = d_.view;
        p_.drawTextPanel(2, 12, 490, 85, 26, false, c_.text, c_.text, c_.display, bigLine());

        if (v.audioBookControlActive) {
            d_.breadcrumbItems = p_.drawPathLine(m_.audioBookPathLine);
        } else {
            d_.breadcrumbItems = p_.drawBreadcrumb(m_.breadcrumb, 9, 14, 465);
            d_.noMusicFolderBreadcrumb = m_.noMusicFolderBreadcrumb;
        }
        d_.slots.breadcrumbArea = scale_.rect(9, 14, 465, 36);

        const bool badge = !m_.libraryChanging && !m_.searchResultPlaying &&
                           !m_.stationFromCustomList &&
                           (m_.internetStationPlaying || m_.hasPlayableSong);
        if (badge) {
            const float y = scale_.y <= 2 ? 75 : 79;
            d_.slots.badges[m_.internetStationPlaying ? 1 : 0] =
                p_.drawHeartBadge(7, y, c_.text, m_.favoriteCount);
            if (m_.playlistInRotation && m_.stationMode == 0 && !m_.internetStationPlaying)
                d_.slots.badges[2] =
                    p_.drawHeartBadge(7, y - 10, c_.text, m_.playlistFavoriteCount);
        }

        const bool showTime = v.audioBookControlActive || m_.internetStationPlaying ||
                              (m_.hasPlayableSong && !m_.libraryChanging);
        if (showTime) {
            const float y = scale_.y > 2 ? 70 : 65;
            p_.drawText(2, y, 490, 50, 14, 0, false, textflag::Center, false, c_.text, c_.text,
                        timeLine());
        }

        auto& f = d_.slots;
        f.at(PanelSlot::VolumeToggle) = p_.drawGlyph(scale_.rect(470, 82, 15, 10), scale_.font(20),
                                                     c_.text, m_.volumeToggleHigh ? 22 : 23);
        f.at(PanelSlot::VolumeDown) = p_.drawGlyphAt(475, 65, 15, c_.text, 52);
        f.at(PanelSlot::VolumeUp) = p_.drawGlyphAt(475, 30, 15, c_.text, 51);
        if (m_.audioBookPlaying) {
            f.at(PanelSlot::AudioBookVolume) =
                p_.drawGlyphAt(450, 82, 15, c_.text, v.audioBookControlActive ? 49 : 47);
            f.at(PanelSlot::SkipBookForward) =
                p_.drawGlyphAt(430, 85, 15, c_.text, 56, FontFace::Symbol);
            f.at(PanelSlot::BookPause) = p_.drawGlyphAt(415, 85, 15, c_.text, 0, FontFace::Symbol);
            f.at(PanelSlot::SkipBookBack) =
                p_.drawGlyphAt(400, 85, 15, c_.text, 55, FontFace::Symbol);
        }
    }

    void progressStrip() {
        PixelRect r = scale_.rect(3, 2, 490, 5);
        Canvas& cv = p_.canvas();
        cv.fillRect(r, c_.text);
        double fraction = 0;
        const bool book = d_.view.audioBookControlActive;
        if (book)
            fraction = m_.bookLength > 0 ? m_.bookPosition / m_.bookLength : 0;
        else if (m_.internetStationPlaying)
            fraction = m_.fadeOutStart > 0 ? m_.position / m_.fadeOutStart : 0;
        else
            fraction = m_.length > 0 ? m_.position / m_.length : 0;
        fraction = std::clamp(shown(fraction), 0.0, 1.0);
        PixelRect done = r;
        done.w = static_cast<int>(r.w * fraction);
        if (done.w > 0)
            cv.fillRect(done, c_.display);
        if (!book && !m_.internetStationPlaying && m_.length > 0) {
            for (double t : {m_.startOffset, m_.fadeOutStart}) {
                const double at = std::clamp(shown(t / m_.length), 0.0, 1.0);
                cv.fillRect(PixelRect{scale_.px(3.0f + 490.0f * static_cast<float>(at)), r.y,
                                      std::max(1, scale_.px(1)), r.h},
                            c_.background);
            }
        }
    }

    void volumeBar() {
        PixelRect r = scale_.rect(493, 2, 6, 95);
        Canvas& cv = p_.canvas();
        cv.fillRect(r, c_.text);
        double level = s_.volumeLevel;
        if (d_.view.audioBookControlActive)
            level = m_.bookVolume;
        else if (m_.realTimeVolume)
            level = m_.volumeToggleHigh ? s_.highVolume : s_.lowVolume;
        level = std::clamp(level, 0.0, 1.0);
        const int filled = static_cast<int>(r.h * level);
        if (filled > 0)
            cv.fillRect(PixelRect{r.x, r.y + r.h - filled, r.w, filled}, c_.display);
        const int marker = std::max(1, static_cast<int>(2 * scale_.min()));
        for (double m : {static_cast<double>(s_.highVolume), static_cast<double>(s_.lowVolume)}) {
            const int y = r.y + r.h - static_cast<int>(r.h * std::clamp(m, 0.0, 1.0));
            cv.fillRect(PixelRect{r.x, std::min(y, r.y + r.h - marker), r.w, marker},
                        c_.background);
        }
        d_.slots.volumeBar = r;
    }

    void commonElements(bool controlSlot11) {
        auto& f = d_.slots;
        const ViewState& v = d_.view;
        progressStrip();
        volumeBar();

        p_.drawLcdPanel(195, 120, 100, scale_.y <= 2 ? 30 : 28, 15, c_.text, scale_.min(),
                        c_.display, s_.textureAlpha);
        const bool searching = m_.songSearchOpen || m_.stationSearchOpen;
        p_.drawTextPanel(90, 105, 300, 30, 15, true, c_.text, c_.text, c_.display,
                         searching ? m_.searchQuery : m_.stationLine);

        // The play/pause control shows the state: the play glyph while paused, the stop glyph
        // while nothing plays.
        const int transportGlyph = m_.transport == Transport::Paused    ? 30
                                   : m_.transport == Transport::Stopped ? 3
                                                                        : 0;
        f.at(PanelSlot::PlayPause) = p_.drawGlyphAt(246, 135, 15, c_.text, transportGlyph);
        f.at(PanelSlot::NextSong) = p_.drawGlyphAt(263, 135, 15, c_.text, 1);
        f.at(PanelSlot::PreviousSong) = p_.drawGlyphAt(212, 135, 15, c_.text, 2);
        f.at(PanelSlot::Shuffle) = p_.drawGlyphAt(229, 135, 15, c_.text, 6);
        if (!m_.shuffle)
            p_.drawGlyphAt(229, 135, 15, c_.text, 7);

        const float d = 20 * scale_.min();
        f.at(PanelSlot::PreviousStation) =
            p_.drawRoundButton(75, 115, d, c_.display, c_.text, 9, scale_.min());
        f.at(PanelSlot::NextStation) =
            p_.drawRoundButton(405, 115, d, c_.display, c_.text, 8, scale_.min());
        f.at(PanelSlot::PowerOff) =
            p_.drawRoundButton(485, 140, d, c_.display, c_.text, 26, scale_.min());

        f.at(PanelSlot::Colors) = p_.drawGlyphAt(95, 125, 10, c_.text, 43);
        f.at(PanelSlot::Help) = p_.drawGlyphAt(110, 125, 10, c_.text, 53);
        f.at(PanelSlot::Search) = p_.drawGlyphAt(370, 125, 10, c_.text, 45);
        f.at(PanelSlot::AudioBookMode) = p_.drawGlyphAt(355, 125, 10, c_.text, 46);

        bool kindGlyph = false;
        if (m_.internetStationPlaying) {
            p_.drawGlyphAt(368, 106, 15, c_.text, 16);
            kindGlyph = true;
        } else if (m_.hasPlayableSong && !m_.libraryChanging) {
            f.at(PanelSlot::RadioRotation) =
                p_.drawGlyphAt(368, 106, 15, c_.text, m_.playlistInRotation ? 16 : 10);
            kindGlyph = true;
        }
        for (size_t i = 0; i < m_.controllerNames.size(); ++i) {
            const std::string& name = m_.controllerNames[i];
            Rgb color = c_.text;
            if (name.find("Xbox") != std::string::npos)
                color = Rgb{16, 124, 16};
            else if (name.find("DualSense") != std::string::npos ||
                     name.find("DualShock") != std::string::npos)
                color = Rgb{0, 56, 135};
            const float x = (kindGlyph ? 348.0f : 368.0f) - 20.0f * static_cast<float>(i);
            d_.slots.controllers.push_back(p_.drawGlyphAt(x, 106, 15, color, 11));
        }

        const float dial = dialFrequency(m_.stationMode, m_.loadedPlaylistIndex, m_.playlistCount,
                                         m_.internetStationIndex, m_.internetStationCount);
        p_.drawText(95, 108, 100, 28, 11, 0, false, textflag::Left | textflag::SingleLine, false,
                    c_.text, c_.text, formatDial(dial));

        const int centred = textflag::Center | textflag::SingleLine;
        if (m_.audioBookMode)
            drawBookBrowserPageLine(p_, m_.bookBrowser);
        if (m_.songSearchOpen)
            p_.drawText(90, 126, 300, 28, 10, 0, false, centred, false, c_.text, c_.text,
                        format("Songs found %d", static_cast<int>(m_.searchResults.size())));
        if (m_.stationSearchOpen) {
            p_.drawText(90, 125, 300, 28, 10, 0, false, centred, false, c_.text, c_.text,
                        format("Stations found %d", static_cast<int>(m_.searchResults.size())));
            if (m_.searchResultPlaying) {
                const std::string& a = m_.playingResultCountry;
                const std::string& b = m_.playingResultState;
                std::string where = !a.empty() && !b.empty() ? a + ", " + b : a.empty() ? b : a;
                p_.drawText(90, 105, 300, 28, 10, 0, false, centred, false, c_.text, c_.text,
                            where);
            }
        }

        f.at(PanelSlot::PreviousPage) = p_.drawGlyphAt(150, 85, 15, c_.text, 31);
        f.at(PanelSlot::Home) = p_.drawGlyphAt(240, 85, 13, c_.text, 41, FontFace::Symbol);
        f.at(PanelSlot::NextPage) = p_.drawGlyphAt(330, 85, 15, c_.text, 32);
        if (controlSlot11)
            f.at(PanelSlot::RadioSettings) =
                p_.drawGlyph(scale_.rect(467, 15, 18, 10), scale_.font(10), c_.text, 42);
        (void)v;
    }

    DisplayState& d_;
    const MusicSettings& s_;
    const PanelModel& m_;
    const Scale& scale_;
    ColorRoles c_;
    PanelPainter p_;
};

} // namespace

void drawFrame(DisplayState& display, const MusicSettings& settings, const PanelModel& model,
               Canvas& canvas, const Scale& scale) {
    FrameDrawer(display, settings, model, canvas, scale).run();
}

} // namespace tr
