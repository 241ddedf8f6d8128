// The time one panel frame takes at the initial window size (1250 x 458 less the menu bar)
// and at 500 x 155, drawn into an image with the program's textures and fonts. The
// reference is a plain copy of the whole image, measured in the same run. The last
// figure is the panel's own way of serving timer 1: the frame recorded, then only the
// operations that reach the pixels changed since the last frame painted, while the song
// moves on by a quarter of a second a tick.
//
// Usage: bench_display_frame [folder holding textures/ [plain]]   (QT_QPA_PLATFORM=offscreen
// works); "plain" draws without textures, for comparison.

#include "app/App.hpp"
#include "display/Frame.hpp"
#include "display/Lifecycle.hpp"
#include "display/PanelModel.hpp"
#include "platform/ui/UiService.hpp"
#include "ui/FrameRecord.hpp"
#include "ui/QtCanvas.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

tr::PanelModel playingModel() {
    tr::PanelModel m;
    m.hasPlayableSong = true;
    m.title = "Neon Skyline";
    m.breadcrumb = "MP3 > Synth Wave Classics > Night Drives > Vol 2";
    m.stationLine = "Synth Wave Classics";
    m.position = 43;
    m.length = 210;
    m.startOffset = 12;
    m.fadeOutStart = 120;
    m.playCount = 3;
    m.favoriteCount = 2;
    m.volume = 0.62f;
    m.loudness = 4521;
    m.playlistCount = 4;
    m.stationMode = 0;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const std::string textures = argc > 1 ? argv[1] : std::string(TR_SOURCE_DIR) + "/data";
    tr::RecordingUi ui;
    tr::App app(ui, textures);
    tr::loadDefaultTextures(app);
    tr::selectSettingsTextures(app);
    const tr::PanelModel model = playingModel();
    if (argc > 2 && std::string(argv[2]) == "plain") { // textures off, for comparison
        app.settings.textureAlpha = 0;
        app.settings.bkTextureAlpha = 0;
    }

    const QSize sizes[] = {QSize(1250, 433), QSize(500, 155)};
    for (QSize size : sizes) {
        QImage back(size, QImage::Format_RGB32);
        QImage screen(size, QImage::Format_RGB32);
        tr::QtCanvasCache cache;
        const tr::Scale scale = tr::Scale::forClient(size.width(), size.height());
        // What timer 1 invalidates every 250 ms: the progress strip and the text area.
        QRegion tick(scale.px(5), scale.py(2), scale.px(495) - scale.px(5),
                     scale.py(12) - scale.py(2));
        tick += QRect(scale.px(20), scale.py(70), scale.px(520) - scale.px(20),
                      scale.py(140) - scale.py(70));
        std::vector<double> frame, copy, ticks, recorded;
        tr::FrameRecord shown(cache), next(cache);
        tr::PanelModel moving = model;
        for (int i = 0; i < 400; ++i) {
            auto t0 = Clock::now();
            {
                tr::QtCanvas canvas(back, cache);
                tr::drawFrame(app.display, app.settings, model, canvas, scale);
            }
            auto t1 = Clock::now();
            {
                QPainter p(&screen);
                p.drawImage(0, 0, back);
            }
            auto t2 = Clock::now();
            {
                tr::QtCanvas canvas(back, cache, tick);
                tr::drawFrame(app.display, app.settings, model, canvas, scale);
            }
            auto t3 = Clock::now();
            moving.position += 0.25;
            next.start(size);
            tr::drawFrame(app.display, app.settings, moving, next, scale);
            const QRegion paint = tick & next.changedSince(shown);
            if (!paint.isEmpty()) {
                tr::QtCanvas canvas(back, cache, paint);
                next.replay(canvas, paint);
            }
            std::swap(shown, next);
            auto t4 = Clock::now();
            if (i >= 20) { // the first frames fill the font and texture caches
                frame.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                copy.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
                ticks.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
                recorded.push_back(std::chrono::duration<double, std::milli>(t4 - t3).count());
            }
        }
        const double f = medianMs(frame), c = medianMs(copy), t = medianMs(ticks);
        double r = 0;
        for (double ms : recorded)
            r += ms;
        r /= static_cast<double>(recorded.size()); // a mean: one tick in four changes a digit
        std::printf("%4d x %3d: whole frame %.3f ms, timer-1 frame (strips only) %.3f ms "
                    "(medians); buffer copy %.3f ms, ratios %.1f and %.1f; timer-1 frames at "
                    "4/s: %.2f%% of one core; painting only the changes: %.3f ms (mean), "
                    "%.2f%%\n",
                    size.width(), size.height(), f, t, c, f / c, t / c, t * 4 / 10.0, r,
                    r * 4 / 10.0);
    }
    return 0;
}
