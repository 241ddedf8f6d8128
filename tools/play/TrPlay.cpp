// tr-play: plays (or renders to raw float) one file through the audio engine and reports what
// the engine saw: kind, length, final position and level.
//
//   tr-play [--render OUT.f32] [--seconds N] [--start S] [--tempo P] [--soundfont SF2]
//           [--volume V] FILE
//   tr-play [--seconds N] URL     plays an internet station; prints its tags and each new title

#include "engine/Engine.hpp"
#include "engine/UrlStream.hpp"
#include "platform/net/IcyDemuxer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tr::engine;

struct Options {
    std::string file, render, soundfont;
    double seconds = -1, start = 0;
    float tempo = 0, volume = 1;
    bool useTempo = false;
};

int usage() {
    std::fprintf(stderr, "usage: tr-play [--render OUT.f32] [--seconds N] [--start S] "
                         "[--tempo P] [--soundfont SF2] [--volume V] FILE\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "--render" && value(v))
            o.render = v;
        else if (a == "--seconds" && value(v))
            o.seconds = std::atof(v);
        else if (a == "--start" && value(v))
            o.start = std::atof(v);
        else if (a == "--tempo" && value(v)) {
            o.tempo = static_cast<float>(std::atof(v));
            o.useTempo = true;
        } else if (a == "--soundfont" && value(v))
            o.soundfont = v;
        else if (a == "--volume" && value(v))
            o.volume = static_cast<float>(std::atof(v));
        else if (!a.empty() && a[0] != '-' && o.file.empty())
            o.file = a;
        else
            return false;
    }
    return !o.file.empty();
}

std::string extension(const std::string& path) {
    auto dot = path.rfind('.');
    std::string e = dot == std::string::npos ? "" : path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e;
}

const char* kindName(StreamKind k) {
    switch (k) {
    case StreamKind::Compressed:
        return "compressed";
    case StreamKind::Midi:
        return "midi";
    case StreamKind::Module:
        return "module";
    case StreamKind::Tempo:
        return "tempo";
    case StreamKind::Network:
        return "network";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return usage();
    bool rendering = !o.render.empty();
    EngineOptions eo;
    eo.output = rendering ? EngineOptions::Output::Manual : EngineOptions::Output::Device;
    AudioEngine engine(eo);
    if (!engine.outputReady()) {
        std::fprintf(stderr, "tr-play: the audio output did not start (error %d)\n",
                     static_cast<int>(engine.lastError()));
        return 1;
    }
    // The soundfont is loaded only when the file turns out to be MIDI: nothing else needs it.
    std::string sf2 = o.soundfont.empty() ? "/usr/share/sounds/sf2/TimGM6mb.sf2" : o.soundfont;
    auto withSoundfont = [&](auto open) {
        Handle opened = open();
        if (opened || engine.lastError() != EngineError::NoSoundfont)
            return opened;
        Handle font = engine.openSoundfont(sf2);
        if (!font) {
            std::fprintf(stderr, "tr-play: soundfont %s unusable (error %d)\n", sf2.c_str(),
                         static_cast<int>(engine.lastError()));
            return Handle{0};
        }
        engine.setDefaultSoundfont(font);
        return open();
    };

    std::string ext = extension(o.file);
    bool module = ext == "mod" || ext == "xm" || ext == "s3m" || ext == "it" || ext == "mtm";
    Handle h = 0;
    const bool station = o.file.rfind("http://", 0) == 0 || o.file.rfind("https://", 0) == 0;
    std::uint64_t titleSerial = 0;
    // A station's tags once, then the StreamTitle of every new metadata block.
    auto noteTags = [&](bool all) {
        auto tags = station ? urlStreamTags(engine, h) : std::nullopt;
        if (!tags)
            return;
        for (const auto& line : all ? tags->icyHeaders : std::vector<std::string>{})
            std::printf("icy: %s\n", tr::net::icyTextToUtf8(line).c_str());
        for (const auto& line : all ? tags->httpHeaders : std::vector<std::string>{})
            std::printf("http: %s\n", tr::net::icyTextToUtf8(line).c_str());
        if (tags->metadata && tags->metadataSerial != titleSerial) {
            titleSerial = tags->metadataSerial;
            const std::string& meta = *tags->metadata;
            const auto at = meta.find("StreamTitle=");
            if (at != std::string::npos)
                std::printf("title: %s\n", tr::net::icyTextToUtf8(
                                               meta.substr(at + 12, meta.find(';', at) - at - 12))
                                               .c_str());
        }
        std::fflush(stdout);
    };
    if (station) {
        h = createUrlStream(engine, o.file);
        if (!h)
            std::fprintf(stderr, "tr-play: %s\n", lastUrlStreamError().c_str());
        noteTags(true);
    } else if (o.useTempo) {
        Handle src = withSoundfont([&] { return engine.createDecodeStream(o.file); });
        h = src ? engine.createTempoStream(src) : 0;
        if (h)
            engine.setTempo(h, o.tempo);
    } else if (module) {
        h = engine.createModuleStream(o.file);
    } else {
        h = withSoundfont([&] { return engine.createFileStream(o.file); });
    }
    if (!h) {
        std::fprintf(stderr, "tr-play: cannot open %s (error %d)\n", o.file.c_str(),
                     static_cast<int>(engine.lastError()));
        return 1;
    }
    double len = engine.length(h);
    if (o.start > 0 && !engine.seek(h, o.start))
        std::fprintf(stderr, "tr-play: seek to %.3f failed (error %d)\n", o.start,
                     static_cast<int>(engine.lastError()));
    engine.setVolume(h, o.volume);
    std::atomic<bool> ended{false};
    engine.setEndCallback(h, [&](Handle) { ended.store(true); });
    engine.play(h);

    StereoLevel peak;
    auto notePeak = [&] {
        if (auto lv = engine.level(h)) {
            peak.left = std::max(peak.left, lv->left);
            peak.right = std::max(peak.right, lv->right);
        }
    };
    double limit = o.seconds >= 0 ? o.seconds : (len > 0 ? len + 1 : 3600);
    if (rendering) {
        std::FILE* out = std::fopen(o.render.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "tr-play: cannot write %s\n", o.render.c_str());
            return 1;
        }
        constexpr std::size_t kBlock = 1024;
        std::vector<float> buffer(kBlock * 2);
        auto total = static_cast<std::size_t>(limit * 44100.0);
        for (std::size_t done = 0; done < total && !ended.load();) {
            std::size_t n = std::min(kBlock, total - done);
            engine.pull(buffer.data(), n);
            notePeak();
            noteTags(false);
            std::fwrite(buffer.data(), sizeof(float), n * 2, out);
            done += n;
        }
        std::fclose(out);
    } else {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!ended.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            notePeak();
            noteTags(false);
        }
    }
    std::printf("kind: %s\nlength: %.3f\nposition: %.3f\nlevel: %d %d\noutput: %s\n",
                kindName(engine.streamKind(h)), len, engine.position(h), peak.left, peak.right,
                engine.outputName().c_str());
    engine.release(h);
    return 0;
}
