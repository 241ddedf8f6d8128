#include "engine/Engine.hpp"

#include "common/Workers.hpp"
#include "engine/Channel.hpp"
#include "engine/EngineInternal.hpp"
#include "engine/FileBytes.hpp"
#include "engine/MidiFile.hpp"
#include "engine/Mixer.hpp"
#include "engine/decoders/FfmpegDecoder.hpp"
#include "engine/decoders/MidiDecoder.hpp"
#include "engine/decoders/ModuleDecoder.hpp"
#include "engine/decoders/TempoDecoder.hpp"
#include "engine/outputs/Output.hpp"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace tr::engine {

namespace {

// Like errno: the outcome of the last engine call made on this thread.
thread_local EngineError tLastError = EngineError::Ok;

template <class T> T fail(EngineError e, T value) {
    tLastError = e;
    return value;
}
template <class T> T ok(T value) {
    tLastError = EngineError::Ok;
    return value;
}

// Whether a file starts like a MIDI file, from its first bytes only.
bool fileLooksLikeMidi(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    std::vector<std::uint8_t> head(12);
    head.resize(std::fread(head.data(), 1, head.size(), f.get()));
    return looksLikeMidi(head);
}

bool validFilter(const FilterParams& p) {
    return std::isfinite(p.centerHz) && p.centerHz > 0 && std::isfinite(p.gainDb) &&
           std::isfinite(p.bandwidthOctaves) && std::isfinite(p.slope) &&
           (p.kind == FilterKind::LowShelf || p.kind == FilterKind::HighShelf ||
            p.kind == FilterKind::Peaking);
}

} // namespace

struct AudioEngine::Impl {
    EngineOptions options;

    mutable std::mutex tableMutex; // protects every map below, nextHandle and the default font
    std::unordered_map<Handle, std::shared_ptr<Channel>> channels;
    std::unordered_map<Handle, std::weak_ptr<Channel>> filters;
    std::unordered_map<Handle, std::shared_ptr<const SoundfontFile>> fonts;
    std::unordered_map<Handle, Handle> streamFonts; // MIDI stream → its soundfont handle
    std::unordered_map<Handle, EndCallback> endCallbacks;
    Handle defaultFont = 0;
    std::shared_ptr<const SoundfontFile> defaultFontFile;
    // Every bank this engine opened; the live ones are the banks it holds in memory.
    mutable std::vector<std::weak_ptr<const SoundfontFile>> banks;
    Handle nextHandle = 1;

    // A fresh synth per soundfont, loaded ahead on a worker: loading even a cached soundfont
    // takes tens of milliseconds, too long for the start of a MIDI song. A stream that finds
    // its spare still being built waits for it rather than building a second one. At most
    // kMaxSpareSynths are kept: the least recently built goes first.
    std::mutex spareMutex; // protects spares, spareOrder and sparesBuilding; before tableMutex
    std::condition_variable spareBuilt;
    std::unordered_map<const SoundfontFile*, MidiSynthPtr> spares;
    std::vector<const SoundfontFile*> spareOrder; // the keys of `spares`, oldest first
    std::unordered_set<const SoundfontFile*> sparesBuilding;

    WorkerRegistry workers; // soundfont swaps and spare synths
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<Output> output;

    Handle newHandle() { // caller must lock
        Handle h = nextHandle++;
        if (nextHandle == 0)
            nextHandle = 1;
        return h;
    }

    std::shared_ptr<Channel> channel(Handle h) const {
        std::lock_guard lock(tableMutex);
        auto it = channels.find(h);
        return it == channels.end() ? nullptr : it->second;
    }
    // A playable channel, or null with lastError set.
    std::shared_ptr<Channel> playableChannel(Handle h) const {
        auto c = channel(h);
        if (!c)
            tLastError = EngineError::BadHandle;
        else if (!c->playable()) {
            tLastError = EngineError::NotAvailable;
            return nullptr;
        }
        return c;
    }

    Handle addChannel(std::unique_ptr<Decoder> decoder, bool playable, bool loop,
                      std::vector<float> prefill = {}, std::shared_ptr<void> attachment = {},
                      Handle font = 0) {
        std::shared_ptr<Channel> c;
        Handle h;
        {
            std::lock_guard lock(tableMutex);
            h = newHandle();
            c = std::make_shared<Channel>(h, std::move(decoder), playable, loop,
                                          std::move(prefill));
            c->attachment = std::move(attachment);
            channels.emplace(h, c);
            if (font)
                streamFonts.emplace(h, font);
        }
        if (playable)
            mixer->add(c);
        return ok(h);
    }

    void onEnded(Handle h) {
        EndCallback cb;
        {
            std::lock_guard lock(tableMutex);
            auto it = endCallbacks.find(h);
            if (it == endCallbacks.end() || !channels.count(h))
                return;
            cb = it->second;
        }
        try {
            cb(h);
        } catch (...) {
        }
    }

    void prepareSpare(std::shared_ptr<const SoundfontFile> font) {
        if (!font)
            return;
        {
            std::lock_guard lock(spareMutex);
            if (spares.count(font.get()) || !sparesBuilding.insert(font.get()).second)
                return;
        }
        int polyphony = options.midiPolyphony;
        auto build = [this, font, polyphony] {
            EngineError e = EngineError::Ok;
            MidiSynthPtr synth = buildMidiSynth(font, polyphony, e);
            MidiSynthPtr evicted;
            {
                // The font's release drops its spare after taking it off the table: checking
                // the table under spareMutex keeps a spare of a released font from staying.
                std::lock_guard lock(spareMutex);
                bool alive = false;
                {
                    std::lock_guard table(tableMutex);
                    for (auto& [h, f] : fonts)
                        alive = alive || f == font;
                }
                sparesBuilding.erase(font.get());
                if (synth && alive && !spares.count(font.get())) {
                    spares.emplace(font.get(), std::move(synth));
                    spareOrder.push_back(font.get());
                    if (spares.size() > std::size_t(kMaxSpareSynths)) {
                        auto oldest = spares.find(spareOrder.front());
                        evicted = std::move(oldest->second);
                        spares.erase(oldest);
                        spareOrder.erase(spareOrder.begin());
                    }
                }
            }
            spareBuilt.notify_all();
            // An unused or evicted synth is freed here, outside the locks.
        };
        try {
            workers.start(build);
        } catch (...) {
            {
                std::lock_guard lock(spareMutex);
                sparesBuilding.erase(font.get());
            }
            spareBuilt.notify_all();
        }
    }
    // The spare synth of `font`, waiting for one that is being built; null when there is none.
    MidiSynthPtr takeSpare(const std::shared_ptr<const SoundfontFile>& font) {
        std::unique_lock lock(spareMutex);
        spareBuilt.wait(lock, [&] { return !sparesBuilding.count(font.get()); });
        auto it = spares.find(font.get());
        if (it == spares.end())
            return nullptr;
        MidiSynthPtr s = std::move(it->second);
        spares.erase(it);
        std::erase(spareOrder, font.get());
        return s;
    }
    void dropSpare(const SoundfontFile* font) {
        MidiSynthPtr gone;
        std::lock_guard lock(spareMutex);
        if (auto it = spares.find(font); it != spares.end()) {
            gone = std::move(it->second);
            spares.erase(it);
            std::erase(spareOrder, font);
        }
    }

    // `fontHandle` in: the soundfont to play with (0: the default); out: the one it got.
    std::unique_ptr<Decoder> openMidi(const std::string& path, Handle& fontHandle) {
        std::shared_ptr<const SoundfontFile> font;
        // A stream on the default soundfont gets a spare for the next one; the spare of any
        // other soundfont is built when the owner asks for it (prepareSoundfont).
        bool spareNext = false;
        {
            std::lock_guard lock(tableMutex);
            auto it = fonts.find(fontHandle);
            if (fontHandle != 0 && it != fonts.end()) {
                font = it->second;
            } else {
                font = defaultFontFile;
                fontHandle = defaultFont;
            }
            spareNext = font && font == defaultFontFile;
        }
        EngineError e = EngineError::Ok;
        MidiSynthPtr ready = font ? takeSpare(font) : nullptr;
        bool hadSpare = ready != nullptr;
        if (hadSpare && spareNext)
            prepareSpare(font); // the next song's, built while this one opens
        auto d = openMidiFile(path, font, options.midiPolyphony, e, std::move(ready));
        if (!hadSpare && spareNext)
            prepareSpare(font); // after this thread's own build, not competing with it
        tLastError = e;
        return d;
    }

    // Any file: a MIDI file by its content, else FFmpeg.
    std::unique_ptr<Decoder> openAny(const std::string& path, Handle& fontHandle) {
        // A MIDI file is judged by its content (it has notes), not by how it starts: a bar of
        // silence before the first note is common.
        if (fileLooksLikeMidi(path))
            return openMidi(path, fontHandle);
        EngineError e = EngineError::Ok;
        auto d = openFfmpegFile(path, e);
        tLastError = e;
        return d;
    }
};

AudioEngine::AudioEngine(const EngineOptions& options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->options.bufferFrames = std::clamp(options.bufferFrames, 64, 16384);
    Impl* impl = impl_.get();
    impl_->mixer = std::make_unique<Mixer>([impl](Handle h) { impl->onEnded(h); });
    Mixer* mixer = impl_->mixer.get();
    MixFunction mix = [mixer](float* out, std::size_t frames, bool wait) {
        mixer->mix(out, frames, wait);
    };
    if (options.output == EngineOptions::Output::Manual)
        impl_->output = openManualOutput(mix);
    else
        impl_->output = openSdlOutput(mix, impl_->options.bufferFrames);
    tLastError = impl_->output ? EngineError::Ok : EngineError::Init;
}

AudioEngine::~AudioEngine() {
    if (impl_->output)
        impl_->output->stop();
    impl_->workers.joinAll();
    {
        std::lock_guard lock(impl_->spareMutex);
        impl_->spares.clear();
        impl_->spareOrder.clear();
    }
    std::vector<std::shared_ptr<Channel>> all;
    {
        std::lock_guard lock(impl_->tableMutex);
        for (auto& [h, c] : impl_->channels)
            all.push_back(c);
        impl_->channels.clear();
        impl_->endCallbacks.clear();
    }
    for (auto& c : all)
        impl_->mixer->remove(c.get());
    all.clear();
    impl_->mixer.reset();
}

bool AudioEngine::outputReady() const {
    return impl_->output != nullptr;
}

std::string AudioEngine::outputName() const {
    return impl_->output ? impl_->output->name() : std::string();
}

EngineError AudioEngine::lastError() const {
    return tLastError;
}

// --- Streams ------------------------------------------------------------------------------------

Handle AudioEngine::createFileStream(const std::string& path, bool loop, Handle soundfont) {
    Handle font = soundfont;
    auto d = impl_->openAny(path, font);
    if (!d)
        return 0;
    return impl_->addChannel(std::move(d), true, loop, {}, {}, font);
}

Handle AudioEngine::createMidiStream(const std::string& path, bool loop, Handle soundfont) {
    Handle font = soundfont;
    auto d = impl_->openMidi(path, font);
    if (!d)
        return 0;
    return impl_->addChannel(std::move(d), true, loop, {}, {}, font);
}

Handle AudioEngine::createModuleStream(const std::string& path, bool loop) {
    EngineError e = EngineError::Ok;
    // A module that loads plays, also one that starts (or stays) silent: the player's silence
    // guard deals with one that never sounds.
    auto d = openModuleFile(path, e);
    if (!d)
        return fail(e, Handle{0});
    return impl_->addChannel(std::move(d), true, loop);
}

Handle AudioEngine::createDecodeStream(const std::string& path) {
    Handle font = 0;
    auto d = impl_->openAny(path, font);
    if (!d)
        return 0;
    return impl_->addChannel(std::move(d), false, false, {}, {}, font);
}

Handle AudioEngine::createTempoStream(Handle decodeStream) {
    std::shared_ptr<Channel> source;
    {
        std::lock_guard lock(impl_->tableMutex);
        auto it = impl_->channels.find(decodeStream);
        if (it == impl_->channels.end())
            return fail(EngineError::BadHandle, Handle{0});
        if (it->second->playable())
            return fail(EngineError::NotAvailable, Handle{0});
        source = it->second;
        impl_->channels.erase(it);
        impl_->streamFonts.erase(decodeStream);
        impl_->endCallbacks.erase(decodeStream);
    }
    auto d = makeTempoDecoder(source->takeDecoder());
    if (!d)
        return fail(EngineError::BadHandle, Handle{0});
    return impl_->addChannel(std::move(d), true, false);
}

// --- Channel control ----------------------------------------------------------------------------

bool AudioEngine::play(Handle h) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    c->play();
    return ok(true);
}

bool AudioEngine::pause(Handle h) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    if (c->state() != ChannelState::Playing)
        return fail(EngineError::NotPlaying, false);
    c->pause();
    return ok(true);
}

bool AudioEngine::stop(Handle h) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    c->stop();
    return ok(true);
}

ChannelState AudioEngine::channelState(Handle h) const {
    auto c = impl_->channel(h);
    if (!c)
        return fail(EngineError::BadHandle, ChannelState::Stopped);
    return ok(c->state());
}

bool AudioEngine::hasEnded(Handle h) const {
    auto c = impl_->channel(h);
    if (!c)
        return fail(EngineError::BadHandle, false);
    return ok(c->ended());
}

StreamKind AudioEngine::streamKind(Handle h) const {
    auto c = impl_->channel(h);
    if (!c)
        return fail(EngineError::BadHandle, StreamKind::Compressed);
    return ok(c->kind());
}

double AudioEngine::length(Handle h) const {
    auto c = impl_->channel(h);
    if (!c)
        return fail(EngineError::BadHandle, -1.0);
    double len = c->length();
    if (len < 0)
        return fail(EngineError::NotAvailable, -1.0);
    return ok(len);
}

double AudioEngine::position(Handle h) const {
    auto c = impl_->channel(h);
    if (!c)
        return fail(EngineError::BadHandle, -1.0);
    return ok(c->position());
}

bool AudioEngine::seek(Handle h, double seconds) {
    auto c = impl_->channel(h);
    if (!c)
        return fail(EngineError::BadHandle, false);
    double len = c->length();
    if (!std::isfinite(seconds) || seconds < 0 || (len >= 0 && seconds > len))
        return fail(EngineError::Position, false);
    EngineError e = c->seek(seconds);
    if (e != EngineError::Ok)
        return fail(e, false);
    return ok(true);
}

double AudioEngine::skipToSound(Handle h, double maxSeconds, float threshold) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return -1.0;
    if (!std::isfinite(maxSeconds) || maxSeconds < 0 || !(threshold >= 0))
        return fail(EngineError::Parameter, -1.0);
    const double at = c->skipToSound(maxSeconds, threshold);
    if (at < 0)
        return fail(EngineError::Position, -1.0);
    return ok(at);
}

bool AudioEngine::setLoop(Handle h, bool loop) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    c->setLoop(loop);
    return ok(true);
}

bool AudioEngine::setVolume(Handle h, float v) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    if (!std::isfinite(v))
        return fail(EngineError::Parameter, false);
    c->setVolume(v);
    return ok(true);
}

bool AudioEngine::glideVolume(Handle h, float target, int milliseconds) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    if (!std::isfinite(target) || milliseconds < 0)
        return fail(EngineError::Parameter, false);
    c->glideVolume(target, milliseconds);
    return ok(true);
}

float AudioEngine::volume(Handle h) const {
    auto c = impl_->playableChannel(h);
    if (!c)
        return -1.0f;
    return ok(c->volume());
}

bool AudioEngine::isGliding(Handle h) const {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    return ok(c->gliding());
}

std::optional<StereoLevel> AudioEngine::level(Handle h) const {
    auto c = impl_->playableChannel(h);
    if (!c)
        return std::nullopt;
    auto lv = c->level();
    if (!lv)
        return fail(EngineError::NotPlaying, lv);
    return ok(lv);
}

bool AudioEngine::setTempo(Handle h, float percent) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    TempoControl* t =
        c->kind() == StreamKind::Tempo ? tempoControl(*c->decoderUnlocked()) : nullptr;
    if (!t)
        return fail(EngineError::NotAvailable, false);
    if (!std::isfinite(percent))
        return fail(EngineError::Parameter, false);
    t->setTempo(percent);
    return ok(true);
}

float AudioEngine::tempo(Handle h) const {
    auto c = impl_->playableChannel(h);
    if (!c)
        return 0.0f;
    TempoControl* t =
        c->kind() == StreamKind::Tempo ? tempoControl(*c->decoderUnlocked()) : nullptr;
    if (!t)
        return fail(EngineError::NotAvailable, 0.0f);
    return ok(t->tempo());
}

std::size_t AudioEngine::decode(Handle h, float* out, std::size_t frames) {
    auto c = impl_->channel(h);
    if (!c)
        return fail(EngineError::BadHandle, std::size_t{0});
    if (c->playable())
        return fail(EngineError::NotAvailable, std::size_t{0});
    if (!out)
        return fail(EngineError::Parameter, std::size_t{0});
    return ok(c->decode(out, frames));
}

// --- Filters ------------------------------------------------------------------------------------

Handle AudioEngine::addFilter(Handle h, const FilterParams& params, int priority) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return 0;
    if (!validFilter(params))
        return fail(EngineError::Parameter, Handle{0});
    Handle f;
    {
        std::lock_guard lock(impl_->tableMutex);
        if (!impl_->channels.count(h))
            return fail(EngineError::BadHandle, Handle{0});
        f = impl_->newHandle();
        impl_->filters.emplace(f, c);
    }
    c->addFilter(f, params, priority);
    return ok(f);
}

bool AudioEngine::setFilter(Handle f, const FilterParams& params) {
    std::shared_ptr<Channel> c;
    {
        std::lock_guard lock(impl_->tableMutex);
        auto it = impl_->filters.find(f);
        if (it != impl_->filters.end())
            c = it->second.lock();
    }
    if (!c)
        return fail(EngineError::BadHandle, false);
    if (!validFilter(params))
        return fail(EngineError::Parameter, false);
    if (!c->setFilter(f, params))
        return fail(EngineError::BadHandle, false);
    return ok(true);
}

bool AudioEngine::removeFilter(Handle f) {
    std::shared_ptr<Channel> c;
    {
        std::lock_guard lock(impl_->tableMutex);
        auto it = impl_->filters.find(f);
        if (it == impl_->filters.end())
            return fail(EngineError::BadHandle, false);
        c = it->second.lock();
        impl_->filters.erase(it);
    }
    if (c)
        c->removeFilter(f);
    return ok(true);
}

bool AudioEngine::setEndCallback(Handle h, EndCallback callback) {
    auto c = impl_->playableChannel(h);
    if (!c)
        return false;
    std::lock_guard lock(impl_->tableMutex);
    if (callback)
        impl_->endCallbacks[h] = std::move(callback);
    else
        impl_->endCallbacks.erase(h);
    return ok(true);
}

// --- Soundfonts ---------------------------------------------------------------------------------

Handle AudioEngine::openSoundfont(const std::string& path) {
    EngineError e = EngineError::Ok;
    auto font = loadSoundfont(path, e);
    if (!font)
        return fail(e, Handle{0});
    std::lock_guard lock(impl_->tableMutex);
    std::erase_if(impl_->banks, [](const auto& bank) { return bank.expired(); });
    if (std::none_of(impl_->banks.begin(), impl_->banks.end(),
                     [&](const auto& bank) { return bank.lock() == font; }))
        impl_->banks.push_back(font);
    Handle h = impl_->newHandle();
    impl_->fonts.emplace(h, std::move(font));
    return ok(h);
}

int AudioEngine::loadedSoundfontCount() const {
    std::lock_guard lock(impl_->tableMutex);
    std::erase_if(impl_->banks, [](const auto& bank) { return bank.expired(); });
    return ok(static_cast<int>(impl_->banks.size()));
}

bool AudioEngine::prepareSoundfont(Handle font) {
    std::shared_ptr<const SoundfontFile> file;
    {
        std::lock_guard lock(impl_->tableMutex);
        auto it = impl_->fonts.find(font);
        if (it == impl_->fonts.end())
            return fail(EngineError::BadHandle, false);
        file = it->second;
    }
    impl_->prepareSpare(std::move(file));
    return ok(true);
}

bool AudioEngine::setDefaultSoundfont(Handle font) {
    std::lock_guard lock(impl_->tableMutex);
    if (font == 0) {
        impl_->defaultFont = 0;
        impl_->defaultFontFile.reset();
        return ok(true);
    }
    auto it = impl_->fonts.find(font);
    if (it == impl_->fonts.end())
        return fail(EngineError::BadHandle, false);
    impl_->defaultFont = font;
    impl_->defaultFontFile = it->second;
    return ok(true);
}

bool AudioEngine::setStreamSoundfont(Handle stream, Handle font) {
    std::shared_ptr<Channel> c;
    std::shared_ptr<const SoundfontFile> file;
    {
        std::lock_guard lock(impl_->tableMutex);
        auto ci = impl_->channels.find(stream);
        auto fi = impl_->fonts.find(font);
        if (ci == impl_->channels.end() || fi == impl_->fonts.end())
            return fail(EngineError::BadHandle, false);
        if (ci->second->kind() != StreamKind::Midi)
            return fail(EngineError::NotAvailable, false);
        c = ci->second;
        file = fi->second;
        impl_->streamFonts[stream] = font;
    }
    std::uint64_t request = ++c->fontRequest;
    int polyphony = impl_->options.midiPolyphony;
    // Loading a soundfont takes long enough to starve the output: build the new synth here,
    // off the channel's lock, and swap it in between two producer steps.
    impl_->workers.start([c, file, request, polyphony] {
        EngineError e = EngineError::Ok;
        MidiSynthPtr synth = buildMidiSynth(file, polyphony, e);
        if (!synth)
            return;
        MidiSynthPtr old = c->withDecoder([&](Decoder* d) -> MidiSynthPtr {
            auto* midi = dynamic_cast<MidiDecoder*>(d);
            if (!midi || c->fontRequest.load() != request)
                return nullptr;
            return midi->adoptSynth(std::move(synth));
        });
        // `old` (or the unused synth) is freed here, outside the lock.
    });
    return ok(true);
}

Handle AudioEngine::streamSoundfont(Handle stream) const {
    std::lock_guard lock(impl_->tableMutex);
    if (!impl_->channels.count(stream))
        return fail(EngineError::BadHandle, Handle{0});
    auto it = impl_->streamFonts.find(stream);
    return ok(it == impl_->streamFonts.end() ? Handle{0} : it->second);
}

// --- Release and bookkeeping --------------------------------------------------------------------

bool AudioEngine::release(Handle h) {
    std::shared_ptr<Channel> c;
    std::shared_ptr<const SoundfontFile> font;
    {
        std::lock_guard lock(impl_->tableMutex);
        if (auto it = impl_->channels.find(h); it != impl_->channels.end()) {
            c = std::move(it->second);
            impl_->channels.erase(it);
            impl_->endCallbacks.erase(h);
            impl_->streamFonts.erase(h);
            // Its filters go with it (also while the mixer still ramps it out): a player that
            // adds filters to every song would otherwise keep a dead entry for each.
            std::erase_if(impl_->filters, [&](const auto& f) {
                std::shared_ptr<Channel> owner = f.second.lock();
                return !owner || owner == c;
            });
        } else if (impl_->filters.count(h)) {
            // handled below, outside the lock
        } else if (auto fi = impl_->fonts.find(h); fi != impl_->fonts.end()) {
            font = std::move(fi->second);
            impl_->fonts.erase(fi);
            if (impl_->defaultFont == h) {
                impl_->defaultFont = 0;
                impl_->defaultFontFile.reset();
            }
        } else {
            return fail(EngineError::BadHandle, false);
        }
    }
    if (font) {
        // Its spare synth goes too, unless the same file is still open under another handle.
        bool stillOpen = false;
        {
            std::lock_guard lock(impl_->tableMutex);
            for (auto& [other, f] : impl_->fonts)
                stillOpen = stillOpen || f == font;
        }
        if (!stillOpen)
            impl_->dropSpare(font.get());
        return ok(true);
    }
    if (!c)
        return removeFilter(h);
    c->shutdown(); // also frees a mixer that waits for this channel's decoder
    if (c->playable())
        impl_->mixer->retire(std::move(c)); // a channel still heard ramps out first
    c.reset(); // joins the producer thread, frees the decoder, unless the mixer still holds it
    return ok(true);
}

int AudioEngine::openStreamCount() const {
    std::lock_guard lock(impl_->tableMutex);
    return static_cast<int>(impl_->channels.size());
}

bool AudioEngine::pull(float* out, std::size_t frames) {
    if (!impl_->output || !out)
        return fail(EngineError::Parameter, false);
    if (!impl_->output->pull(out, frames))
        return fail(EngineError::NotAvailable, false);
    return ok(true);
}

// --- Internal entry points ----------------------------------------------------------------------

Handle createChannelFromDecoder(AudioEngine& engine, std::unique_ptr<Decoder> decoder, bool loop,
                                std::shared_ptr<void> attachment) {
    if (!decoder)
        return fail(EngineError::Parameter, Handle{0});
    return engine.impl_->addChannel(std::move(decoder), true, loop, {}, std::move(attachment));
}

std::shared_ptr<void> channelAttachment(const AudioEngine& engine, Handle channel) {
    auto c = engine.impl_->channel(channel);
    return c ? c->attachment : nullptr;
}

void setLastError(EngineError error) {
    tLastError = error;
}

} // namespace tr::engine
