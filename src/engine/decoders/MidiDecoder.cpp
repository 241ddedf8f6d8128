#include "engine/decoders/MidiDecoder.hpp"

#include "engine/FileBytes.hpp"
#include "engine/decoders/FluidSynthLibrary.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tr::engine {

namespace {

// Serialises every FluidSynth call that builds or frees a synth or a soundfont:
// new_fluid_settings / delete_fluid_settings, new_fluid_synth / delete_fluid_synth (which frees
// the synth's soundfonts), fluid_synth_sfload (also on a synth still under construction) and
// fluid_synth_sfunload. These calls share FluidSynth's process-wide state (the sample cache
// that synths loading the same file share, its one-time tables), and streams, spare synths,
// soundfont loads and soundfont swaps make them on any thread. Taken through FluidLock only,
// for one build or one free, never while taking another engine lock. Not taken for calls into
// a synth that is built: fluid_synth_write_float, notes and controllers reach a synth only from
// its owner (its channel's decoder lock, or the builder before it is handed over), and a synth
// is freed only once nobody renders it. The mixing thread never takes it.
struct FluidLifecycle {
    std::mutex mutex;
    // Synths to free, and whether the thread that frees them runs. Freeing a synth frees its own
    // copy of its bank's presets and zones, and the last synth of a bank frees the samples too
    // (a hundred megabytes for a large bank): milliseconds that no caller waits for, neither the
    // user-interface thread releasing a stream or a soundfont nor a load waiting for the lock.
    std::mutex pendingMutex; // protects pending and reaping; taken before `mutex`, never after
    std::condition_variable pendingCv;
    std::vector<std::pair<fluid_synth_t*, fluid_settings_t*>> pending;
    bool reaping = false;
};
FluidLifecycle& lifecycle() {
    static auto* state = new FluidLifecycle; // never freed: engines may outlive static teardown
    return *state;
}

class FluidLock {
public:
    FluidLock() : lock_(lifecycle().mutex) {}

private:
    std::lock_guard<std::mutex> lock_;
};

void deleteSynth(fluid_synth_t* synth, fluid_settings_t* settings) {
    FluidLock lock;
    if (synth)
        fluid().delete_fluid_synth(synth);
    if (settings)
        fluid().delete_fluid_settings(settings);
}

// The freeing thread: frees what is pending, in the order it came (a bank's holder after the
// synths that used it), and ends after a while with nothing to do. It touches only the
// process-wide lifecycle, which is never freed, so it may outlive every engine.
void reapPending() {
    FluidLifecycle& l = lifecycle();
    std::unique_lock lock(l.pendingMutex);
    for (;;) {
        if (!l.pendingCv.wait_for(lock, std::chrono::seconds(2),
                                  [&] { return !l.pending.empty(); })) {
            l.reaping = false;
            return;
        }
        std::vector<std::pair<fluid_synth_t*, fluid_settings_t*>> batch;
        batch.swap(l.pending);
        lock.unlock();
        for (auto& [synth, settings] : batch)
            deleteSynth(synth, settings);
        lock.lock();
    }
}

// Hands a synth and its settings to the freeing thread; frees them here only when that thread
// cannot be had.
void freeSynth(fluid_synth_t* synth, fluid_settings_t* settings) {
    if (!synth && !settings)
        return;
    FluidLifecycle& l = lifecycle();
    try {
        std::lock_guard lock(l.pendingMutex);
        l.pending.emplace_back(synth, settings);
        if (l.reaping) {
            l.pendingCv.notify_one();
            return;
        }
        try {
            std::thread(reapPending).detach();
            l.reaping = true;
            return;
        } catch (...) {
            l.pending.pop_back();
        }
    } catch (...) {
    }
    deleteSynth(synth, settings);
}

} // namespace

// What names one file on disk, whatever path reached it: a link and its target, or two hard
// links, give the same identity. The size and modification time tell a file rewritten in place.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class SoundfontFile {
public:
    // The name every synth of this bank loads it by: FluidSynth shares sample data between
    // synths by file name, so one name per bank keeps its samples in memory once.
    std::string path;
    FileIdentity identity;
    // Hash of the whole file, computed when another file of the same size is opened (a copy
    // is the same bank). Guarded by the bank registry's lock.
    mutable std::optional<std::uint64_t> contentHash;
    // A synth that holds the font loaded, so that every stream's synth loading the same path
    // finds its samples in FluidSynth's cache instead of reading them again.
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* holder = nullptr;
    ~SoundfontFile() { freeSynth(holder, settings); }
};

struct MidiSynth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::shared_ptr<const SoundfontFile> font;
};

void MidiSynthDeleter::operator()(MidiSynth* s) const {
    freeSynth(s->synth, s->settings);
    delete s; // the soundfont after the synth that uses it
}

namespace {

constexpr std::size_t kMaxMidiFileBytes = 16u << 20;

// FluidSynth's soundfont loader runs an OpenMP team whose threads spin after the load. One
// thread per loading thread keeps that team from existing; the setting is per calling thread.
void singleThreadedLoads() {
    if (fluid().omp_set_num_threads)
        fluid().omp_set_num_threads(1);
}

fluid_settings_t* makeSettings(int polyphony) {
    fluid_settings_t* s = fluid().new_fluid_settings();
    if (!s)
        return nullptr;
    fluid().fluid_settings_setnum(s, "synth.sample-rate", kSampleRate);
    fluid().fluid_settings_setint(s, "synth.polyphony", std::clamp(polyphony, 1, 65535));
    fluid().fluid_settings_setnum(s, "synth.gain", 0.4);
    fluid().fluid_settings_setint(s, "synth.cpu-cores", 1);
    fluid().fluid_settings_setint(s, "synth.lock-memory", 0);
    // The channel serialises every call into a synth.
    fluid().fluid_settings_setint(s, "synth.threadsafe-api", 0);
    return s;
}

} // namespace

namespace {

// Every bank in memory, by the identities of the files that gave it (a copy adds its own
// identity to the bank it matched). Entries of freed banks are dropped on the next load.
struct BankRegistry {
    // Protects `banks` and every bank's contentHash. Held through a whole load, so that two
    // threads opening the same file load it once; taken before FluidLock, never after.
    std::mutex mutex;
    std::vector<std::pair<FileIdentity, std::weak_ptr<const SoundfontFile>>> banks;
};
BankRegistry& registry() {
    static auto* state = new BankRegistry; // never freed, like the FluidSynth lifecycle
    return *state;
}

// A 64-bit hash of the whole file (std::hash over 1 MiB blocks, chained); empty when it cannot
// be read.
std::optional<std::uint64_t> hashFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return std::nullopt;
    std::vector<char> block(1u << 20);
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), f.get());
        if (n > 0)
            h = (h ^ std::hash<std::string_view>{}(std::string_view(block.data(), n))) *
                0x100000001B3ull;
        if (n < block.size())
            break;
    }
    if (std::ferror(f.get()))
        return std::nullopt;
    return h;
}

// With the registry locked: the bank already in memory for this file (the same file under
// another name, or a copy of it), or null.
std::shared_ptr<const SoundfontFile> findBankLocked(BankRegistry& r, const std::string& path,
                                                    const FileIdentity& id,
                                                    std::optional<std::uint64_t>& hash) {
    std::erase_if(r.banks, [](const auto& entry) { return entry.second.expired(); });
    for (const auto& [known, bank] : r.banks)
        if (known == id)
            return bank.lock();
    // Another file of the same size: the same bank when the contents hash alike.
    for (const auto& [known, weak] : r.banks) {
        std::shared_ptr<const SoundfontFile> bank = weak.lock();
        if (!bank || known.size != id.size || bank->identity != known)
            continue;
        if (!bank->contentHash) {
            // The bank's own file, unless it changed since it was loaded.
            if (identityOf(bank->path) != bank->identity)
                continue;
            bank->contentHash = hashFile(bank->path);
        }
        if (!hash)
            hash = hashFile(path);
        if (hash && bank->contentHash == hash) {
            r.banks.emplace_back(id, bank);
            return bank;
        }
    }
    return nullptr;
}

} // namespace

std::shared_ptr<const SoundfontFile> loadSoundfont(const std::string& path, EngineError& error) {
    try {
        const std::optional<FileIdentity> id = identityOf(path);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> probe(
            id ? std::fopen(path.c_str(), "rb") : nullptr, &std::fclose);
        if (!probe) {
            error = EngineError::FileOpen;
            return nullptr;
        }
        probe.reset();
        BankRegistry& r = registry();
        std::lock_guard registryLock(r.mutex);
        std::optional<std::uint64_t> hash;
        if (auto bank = findBankLocked(r, path, *id, hash)) {
            error = EngineError::Ok;
            return bank;
        }
        if (!openFluidSynth()) {
            error = EngineError::Codec;
            return nullptr;
        }
        if (!fluid().fluid_is_soundfont(path.c_str())) {
            error = EngineError::Format;
            return nullptr;
        }
        auto font = std::make_shared<SoundfontFile>();
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
        font->path = ec ? path : canonical.string();
        font->identity = *id;
        font->contentHash = hash;
        error = EngineError::Ok;
        {
            FluidLock lock;
            font->settings = makeSettings(1);
            if (!font->settings || !(font->holder = fluid().new_fluid_synth(font->settings))) {
                error = EngineError::Codec;
            } else {
                singleThreadedLoads();
                if (fluid().fluid_synth_sfload(font->holder, font->path.c_str(), 0) == FLUID_FAILED)
                    error = EngineError::Format;
            }
        }
        if (error != EngineError::Ok)
            return nullptr; // frees the half-built font outside the lock
        r.banks.emplace_back(*id, font);
        return font;
    } catch (...) {
        error = EngineError::Codec;
        return nullptr;
    }
}

const std::string& soundfontPath(const SoundfontFile& font) {
    return font.path;
}

MidiSynthPtr buildMidiSynth(std::shared_ptr<const SoundfontFile> font, int polyphony,
                            EngineError& error) {
    // A soundfont was loaded through the library, which is therefore open.
    if (!font) {
        error = EngineError::NoSoundfont;
        return nullptr;
    }
    try {
        MidiSynthPtr s(new MidiSynth);
        s->font = std::move(font);
        error = EngineError::Ok;
        {
            FluidLock lock;
            s->settings = makeSettings(polyphony);
            if (!s->settings || !(s->synth = fluid().new_fluid_synth(s->settings))) {
                error = EngineError::Codec;
            } else {
                singleThreadedLoads();
                if (fluid().fluid_synth_sfload(s->synth, s->font->path.c_str(), 1) == FLUID_FAILED)
                    error = EngineError::NoSoundfont;
            }
        }
        if (error != EngineError::Ok)
            return nullptr; // frees the half-built synth outside the lock
        return s;
    } catch (...) {
        error = EngineError::Codec;
        return nullptr;
    }
}

MidiDecoder::MidiDecoder(MidiSong song, MidiSynthPtr synth)
    : song_(std::move(song)), synth_(std::move(synth)) {}

MidiDecoder::~MidiDecoder() = default;

double MidiDecoder::position() const {
    return static_cast<double>(frame_) / kSampleRate;
}

void MidiDecoder::dispatch(MidiSynth& s, const MidiEvent& e, bool notes) {
    fluid_synth_t* syn = s.synth;
    int ch = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80:
        held_[ch][e.data1] = 0;
        if (notes)
            fluid().fluid_synth_noteoff(syn, ch, e.data1);
        break;
    case 0x90:
        held_[ch][e.data1] = e.data2;
        if (notes) {
            if (e.data2)
                fluid().fluid_synth_noteon(syn, ch, e.data1, e.data2);
            else
                fluid().fluid_synth_noteoff(syn, ch, e.data1);
        }
        break;
    case 0xA0:
        fluid().fluid_synth_key_pressure(syn, ch, e.data1, e.data2);
        break;
    case 0xB0:
        fluid().fluid_synth_cc(syn, ch, e.data1, e.data2);
        break;
    case 0xC0:
        fluid().fluid_synth_program_change(syn, ch, e.data1);
        break;
    case 0xD0:
        fluid().fluid_synth_channel_pressure(syn, ch, e.data1);
        break;
    case 0xE0:
        fluid().fluid_synth_pitch_bend(syn, ch, (e.data2 << 7) | e.data1);
        break;
    default:
        if (e.status == 0xF0 && e.sysexLength > 0)
            fluid().fluid_synth_sysex(
                syn, reinterpret_cast<const char*>(&song_.sysex[e.sysexOffset]),
                static_cast<int>(e.sysexLength), nullptr, nullptr, nullptr, 0);
        break;
    }
}

void MidiDecoder::replay(MidiSynth& s, std::size_t upTo) {
    for (auto& channel : held_)
        channel.fill(0);
    for (std::size_t i = 0; i < upTo && i < song_.events.size(); ++i)
        dispatch(s, song_.events[i], false);
    // Drum hits are one-shots (often never released in the file): only melodic notes again.
    for (int ch = 0; ch < 16; ++ch) {
        if (ch == 9)
            continue;
        for (int note = 0; note < 128; ++note)
            if (held_[ch][note])
                fluid().fluid_synth_noteon(s.synth, ch, note, held_[ch][note]);
    }
}

std::size_t MidiDecoder::read(float* out, std::size_t frames) {
    std::size_t done = 0;
    const auto& events = song_.events;
    while (done < frames) {
        while (next_ < events.size() && events[next_].frame <= frame_)
            dispatch(*synth_, events[next_++], true);
        const std::int64_t end = song_.lengthFrames + (measuringTail_ ? kMaxTail : tailFrames_);
        if (frame_ >= end || (measuringTail_ && frame_ >= song_.lengthFrames &&
                              fluid().fluid_synth_get_active_voice_count(synth_->synth) == 0))
            break;
        std::int64_t until = frame_ + static_cast<std::int64_t>(frames - done);
        // While measuring the tail, short steps past the last event: the end is the first step
        // without a voice.
        if (measuringTail_ && frame_ >= song_.lengthFrames)
            until = std::min(until, frame_ + 256);
        until = std::min(until, end);
        if (next_ < events.size())
            until = std::min(until, events[next_].frame);
        auto n = static_cast<int>(until - frame_);
        if (n <= 0)
            continue;
        float* at = out + done * kChannels;
        if (fluid().fluid_synth_write_float(synth_->synth, n, at, 0, 2, at, 1, 2) != FLUID_OK)
            std::fill(at, at + static_cast<std::size_t>(n) * kChannels, 0.0f);
        done += static_cast<std::size_t>(n);
        frame_ = until;
    }
    return done;
}

bool MidiDecoder::seek(double seconds) {
    auto target = static_cast<std::int64_t>(std::llround(seconds * kSampleRate));
    if (seconds < 0 || target > song_.lengthFrames + (measuringTail_ ? kMaxTail : tailFrames_))
        return false;
    fluid().fluid_synth_all_sounds_off(synth_->synth, -1);
    fluid().fluid_synth_system_reset(synth_->synth);
    const auto& events = song_.events;
    std::size_t upTo = static_cast<std::size_t>(
        std::lower_bound(events.begin(), events.end(), target,
                         [](const MidiEvent& e, std::int64_t f) { return e.frame < f; }) -
        events.begin());
    replay(*synth_, upTo);
    next_ = upTo;
    frame_ = target;
    return true;
}

void MidiDecoder::measureTail() {
    measuringTail_ = true;
    seek(std::max(0.0, static_cast<double>(song_.lengthFrames) / kSampleRate - 0.5));
    std::vector<float> scratch(1024 * kChannels);
    while (read(scratch.data(), 1024) > 0) {
    }
    tailFrames_ = std::clamp<std::int64_t>(frame_ - song_.lengthFrames, 0, kMaxTail);
    measuringTail_ = false;
    seek(0.0);
}

MidiSynthPtr MidiDecoder::adoptSynth(MidiSynthPtr synth) {
    if (!synth)
        return synth;
    replay(*synth, next_);
    std::swap(synth, synth_);
    return synth;
}

std::unique_ptr<MidiDecoder> openMidiFile(const std::string& path,
                                          std::shared_ptr<const SoundfontFile> font, int polyphony,
                                          EngineError& error, MidiSynthPtr ready) {
    try {
        auto bytes = readFileBytes(path, kMaxMidiFileBytes);
        if (!bytes) {
            error = EngineError::FileOpen;
            return nullptr;
        }
        auto song = parseMidiFile(*bytes);
        if (!song) {
            error = EngineError::Format;
            return nullptr;
        }
        MidiSynthPtr synth = std::move(ready);
        if (!synth || synth->font != font)
            synth = buildMidiSynth(std::move(font), polyphony, error);
        if (!synth)
            return nullptr;
        error = EngineError::Ok;
        auto decoder = std::make_unique<MidiDecoder>(std::move(*song), std::move(synth));
        decoder->measureTail();
        return decoder;
    } catch (...) {
        error = EngineError::Codec;
        return nullptr;
    }
}

} // namespace tr::engine
