// Offline render throughput per stream kind: the engine (stream → mixer → manual output) against
// the bare library loop on the same file. Also the FluidSynth polyphony the engine uses and what
// a dense MIDI file costs at it.   bench_engine_render [mp3|midi|module [file]]
// Without a file each kind renders a generated one; a file given (a real song, say) is rendered
// in its place.

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}
#include <fluidsynth.h>
#include <libopenmpt/libopenmpt.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

using namespace tr::engine;
using namespace tr::test;

namespace {

constexpr int kPolyphony = 128; // EngineOptions' default

double cpuNow() { // every thread of the process, to the nanosecond
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double best(const std::function<void()>& f, int runs = 5) {
    double t = 1e9;
    for (int i = 0; i < runs; ++i) {
        double start = cpuNow();
        f();
        t = std::min(t, cpuNow() - start);
    }
    return t;
}

// The engine's path: open, play, pull until the end.
double engineRun(const std::function<Handle(AudioEngine&)>& open, bool midi = false) {
    AudioEngine engine{EngineOptions{EngineOptions::Output::Manual, 1024, kPolyphony}};
    if (midi) // loaded before the clock starts, as the player does at start-up
        engine.setDefaultSoundfont(engine.openSoundfont(kTimSoundfont));
    return best([&] {
        Handle h = open(engine);
        if (!h) {
            std::fprintf(stderr, "engine could not open the file\n");
            return;
        }
        engine.play(h);
        std::vector<float> buf(4096 * 2);
        while (engine.channelState(h) == ChannelState::Playing)
            engine.pull(buf.data(), 4096);
        engine.release(h);
    });
}

void bareFfmpeg(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 44100, &ctx->ch_layout, ctx->sample_fmt,
                        ctx->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out(16384 * 2);
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            auto* o = reinterpret_cast<std::uint8_t*>(out.data());
            swr_convert(swr, &o, 16384, const_cast<const std::uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) == 0)
            drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
}

// The bare loops do what the engine does for the same output and no more: the same settings,
// the file read from disk inside the clock, the soundfont already in memory before it (the
// engine holds its banks loaded; a synth loading a bank that another synth holds shares its
// samples).
struct HeldSoundfont {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    HeldSoundfont() {
        synth = new_fluid_synth(settings);
        fluid_synth_sfload(synth, kTimSoundfont, 0);
    }
    ~HeldSoundfont() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
};

void bareFluidSynth(const std::string& midi) {
    fluid_settings_t* s = new_fluid_settings();
    fluid_settings_setnum(s, "synth.sample-rate", 44100);
    fluid_settings_setint(s, "synth.polyphony", kPolyphony);
    fluid_settings_setnum(s, "synth.gain", 0.4);
    fluid_settings_setint(s, "synth.lock-memory", 0);
    fluid_settings_setstr(s, "player.timing-source", "sample");
    fluid_synth_t* syn = new_fluid_synth(s);
    fluid_synth_sfload(syn, kTimSoundfont, 1);
    fluid_player_t* player = new_fluid_player(syn);
    fluid_player_add(player, midi.c_str());
    fluid_player_play(player);
    std::vector<float> out(4096 * 2);
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING)
        fluid_synth_write_float(syn, 4096, out.data(), 0, 2, out.data(), 1, 2);
    delete_fluid_player(player);
    delete_fluid_synth(syn);
    delete_fluid_settings(s);
}

void bareOpenmpt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stop at the song's end, as the engine does, instead of the library's default fade-out.
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module* m = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, ctls);
    std::vector<float> out(4096 * 2);
    while (openmpt_module_read_interleaved_float_stereo(m, 44100, 4096, out.data()) > 0) {
    }
    openmpt_module_destroy(m);
}

void report(const char* kind, double seconds, double engine, double bare) {
    std::printf("%-6s %5.1f s of audio: engine (ours) %.3f CPU s, bare library loop (peer) %.3f "
                "CPU s, ratio %.2f "
                "(goal <= 1.10)\n",
                kind, seconds, engine, bare, engine / bare);
}

} // namespace

// Seconds of audio the engine reports for a file.
double lengthOf(const std::function<Handle(AudioEngine&)>& open, bool midi) {
    AudioEngine engine{EngineOptions{EngineOptions::Output::Manual, 1024, kPolyphony}};
    if (midi)
        engine.setDefaultSoundfont(engine.openSoundfont(kTimSoundfont));
    Handle h = open(engine);
    return h ? engine.length(h) : 0.0;
}

int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    std::string given = argc > 2 ? argv[2] : "";
    auto want = [&](const char* kind) { return only.empty() || only == kind; };
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    av_log_set_level(AV_LOG_QUIET);
    TempDir dir;
    std::string mp3 = (dir.path() / "music.mp3").string();
    std::string mid = (dir.path() / "dense.mid").string();
    std::string modPath = (dir.path() / "long.mod").string();
    if (!given.empty()) {
        mp3 = mid = modPath = given;
    } else {
        if (want("mp3") && !encodeSignal(mp3, "0.3*sin(2*PI*440*t)+0.1*random(0)-0.05", 60.0,
                                         "-c:a libmp3lame -b:a 192k")) {
            std::fprintf(stderr, "ffmpeg could not make the test file\n");
            return 1;
        }
        // Dense MIDI: 30 s (480 ticks a beat at 120 BPM), ten channels striking three-note
        // chords every 62.5 ms, each held 1 s; the length printed is the engine's.
        std::vector<MidiNote> notes;
        for (int step = 0; step < 480; ++step)
            for (int ch = 0; ch < 10; ++ch)
                for (int k = 0; k < 3; ++k)
                    notes.push_back({step * 60, 480 * 2, 40 + ch * 4 + k * 3 + step % 5, 90,
                                     ch == 9 ? 10 : ch});
        writeBytes(mid, makeMidiFile(notes));
        writeBytes(modPath, makeProTrackerModule(64 * 8));
    }

    double e, b;
    if (want("mp3")) {
        auto open = [&](AudioEngine& en) { return en.createFileStream(mp3); };
        e = engineRun(open);
        b = best([&] { bareFfmpeg(mp3); });
        report("mp3", lengthOf(open, false), e, b);
    }
    if (want("midi")) {
        auto open = [&](AudioEngine& en) { return en.createMidiStream(mid); };
        e = engineRun(open, true);
        HeldSoundfont held;
        b = best([&] { bareFluidSynth(mid); });
        const double seconds = lengthOf(open, true);
        report("midi", seconds, e, b);
        std::printf("       FluidSynth polyphony %d: %s costs %.1f%% of a core\n", kPolyphony,
                    given.empty() ? "dense file" : "the file", 100.0 * e / seconds);
    }
    if (want("module")) {
        auto open = [&](AudioEngine& en) { return en.createModuleStream(modPath); };
        e = engineRun(open);
        b = best([&] { bareOpenmpt(modPath); });
        report("module", lengthOf(open, false), e, b);
    }
    return 0;
}
