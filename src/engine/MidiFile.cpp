#include "engine/MidiFile.hpp"

#include <algorithm>
#include <cmath>

namespace tr::engine {
namespace {

constexpr double kRate = 44100.0;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) |
           p[0];
}

struct RawEvent {
    std::uint64_t tick;
    std::uint32_t order; // file order, for a stable merge of the tracks
    std::uint8_t status, data1, data2;
    std::uint32_t tempo; // microseconds per quarter note, for a tempo change; else 0
    std::uint32_t sysexOffset, sysexLength;
    bool endOfTrack;
};

class TrackReader {
public:
    TrackReader(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
    bool done() const { return p_ >= end_; }
    bool byte(std::uint8_t& b) {
        if (p_ >= end_)
            return false;
        b = *p_++;
        return true;
    }
    bool varLen(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!byte(b))
                return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    const std::uint8_t* take(std::uint32_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n)
            return nullptr;
        const std::uint8_t* at = p_;
        p_ += n;
        return at;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

int dataBytes(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

// Reads one track; stops quietly at the first damaged event.
void readTrack(TrackReader r, std::vector<RawEvent>& out, std::vector<std::uint8_t>& sysex,
               std::uint32_t& order) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!r.done()) {
        std::uint32_t delta;
        if (!r.varLen(delta))
            return;
        tick += delta;
        std::uint8_t b;
        if (!r.byte(b))
            return;
        RawEvent e{tick, order++, 0, 0, 0, 0, 0, 0, false};
        if (b == 0xFF) {
            std::uint8_t type;
            std::uint32_t len;
            if (!r.byte(type) || !r.varLen(len))
                return;
            const std::uint8_t* d = r.take(len);
            if (!d)
                return;
            if (type == 0x51 && len == 3) {
                e.tempo = (std::uint32_t(d[0]) << 16) | (std::uint32_t(d[1]) << 8) | d[2];
                if (e.tempo == 0)
                    continue;
                out.push_back(e);
            } else if (type == 0x2F) {
                e.endOfTrack = true;
                out.push_back(e);
                return;
            }
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            std::uint32_t len;
            if (!r.varLen(len))
                return;
            const std::uint8_t* d = r.take(len);
            if (!d)
                return;
            running = 0;
            if (b == 0xF0 && len > 0) {
                std::uint32_t n = d[len - 1] == 0xF7 ? len - 1 : len;
                e.status = 0xF0;
                e.sysexOffset = static_cast<std::uint32_t>(sysex.size());
                e.sysexLength = n;
                sysex.insert(sysex.end(), d, d + n);
                out.push_back(e);
            }
            continue;
        }
        if (b >= 0xF0)
            return; // system real-time/common bytes do not belong in a file
        std::uint8_t first;
        if (b & 0x80) {
            running = b;
            if (!r.byte(first))
                return;
        } else {
            if (!running)
                return;
            first = b;
        }
        e.status = running;
        e.data1 = first & 0x7F;
        if (dataBytes(running) == 2) {
            std::uint8_t second;
            if (!r.byte(second))
                return;
            e.data2 = second & 0x7F;
        }
        out.push_back(e);
    }
}

} // namespace

double MidiSong::lengthSeconds() const {
    return static_cast<double>(lengthFrames) / kRate;
}

bool looksLikeMidi(const std::vector<std::uint8_t>& b) {
    if (b.size() >= 4 && std::equal(b.begin(), b.begin() + 4, "MThd"))
        return true;
    return b.size() >= 12 && std::equal(b.begin(), b.begin() + 4, "RIFF") &&
           std::equal(b.begin() + 8, b.begin() + 12, "RMID");
}

std::optional<MidiSong> parseMidiFile(const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    // RIFF RMID: the Standard MIDI File is the "data" chunk.
    if (n >= 12 && std::equal(p, p + 4, "RIFF") && std::equal(p + 8, p + 12, "RMID")) {
        std::size_t at = 12;
        bool found = false;
        while (at + 8 <= n) {
            std::uint32_t len = le32(p + at + 4);
            if (std::equal(p + at, p + at + 4, "data")) {
                p += at + 8;
                n = std::min<std::size_t>(len, n - at - 8);
                found = true;
                break;
            }
            at += 8 + static_cast<std::size_t>(len) + (len & 1);
        }
        if (!found)
            return std::nullopt;
    }
    if (n < 14 || !std::equal(p, p + 4, "MThd"))
        return std::nullopt;
    std::uint32_t headerLength = be32(p + 4);
    if (headerLength < 6 || headerLength > n - 8)
        return std::nullopt;
    unsigned format = (p[8] << 8) | p[9];
    unsigned tracks = (p[10] << 8) | p[11];
    unsigned division = (p[12] << 8) | p[13];
    if (format > 2 || tracks == 0 || division == 0)
        return std::nullopt;

    std::vector<RawEvent> raw;
    MidiSong song;
    std::uint32_t order = 0;
    std::size_t at = 8 + headerLength;
    unsigned read = 0;
    while (read < tracks && at + 8 <= n) {
        std::uint32_t len = be32(p + at + 4);
        bool isTrack = std::equal(p + at, p + at + 4, "MTrk");
        std::size_t avail = std::min<std::size_t>(len, n - at - 8);
        if (isTrack) {
            readTrack(TrackReader(p + at + 8, avail), raw, song.sysex, order);
            ++read;
        }
        if (len > n - at - 8)
            break; // a cut file: the last track was read up to the cut
        at += 8 + len;
    }
    if (read == 0)
        return std::nullopt;

    std::stable_sort(raw.begin(), raw.end(), [](const RawEvent& a, const RawEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    // Ticks to frames through the tempo map. SMPTE division: fixed ticks per second.
    double secondsPerTick;
    bool smpte = division & 0x8000;
    if (smpte) {
        int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0)
            return std::nullopt;
        secondsPerTick = 1.0 / (fps == 29 ? 29.97 * perFrame : double(fps) * perFrame);
    } else {
        secondsPerTick = 0.5 / division; // 120 beats a minute until the first tempo event
    }
    std::uint64_t lastTick = 0;
    double lastSeconds = 0;
    bool hasNote = false;
    for (const RawEvent& e : raw) {
        double seconds = lastSeconds + static_cast<double>(e.tick - lastTick) * secondsPerTick;
        lastTick = e.tick;
        lastSeconds = seconds;
        auto frame = static_cast<std::int64_t>(std::llround(seconds * kRate));
        song.lengthFrames = std::max(song.lengthFrames, frame);
        if (e.tempo) {
            if (!smpte)
                secondsPerTick = e.tempo / 1e6 / division;
            continue;
        }
        if (e.endOfTrack)
            continue;
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
            hasNote = true;
        song.events.push_back({frame, e.status, e.data1, e.data2, e.sysexOffset, e.sysexLength});
    }
    if (!hasNote)
        return std::nullopt;
    return song;
}

} // namespace tr::engine
