// generate-demo-music OUTPUT_FOLDER
//
// Writes the demo songs that a new user hears before registering a music folder: four Standard
// MIDI Files and one four-channel ProTracker module. Each is composed here from a chord
// progression, by a fixed recipe and a fixed seed: chords, a bass line, drums and a melody built
// from a repeated phrase (intro, A, A, B, A, ending), each song over a minute long.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Harmony ------------------------------------------------------------------------------------

struct Chord {
    int root; // MIDI note of the root, octave 3 (48 = C3)
    bool minor;
    bool seventh = false;
};

std::vector<int> chordTones(const Chord& c) {
    std::vector<int> tones = {c.root, c.root + (c.minor ? 3 : 4), c.root + 7};
    if (c.seventh)
        tones.push_back(c.root + 10);
    return tones;
}

// Degrees of the major and the natural minor scale.
const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

bool inScale(int note, int tonic, bool minor) {
    const int* scale = minor ? kMinor : kMajor;
    int pc = ((note - tonic) % 12 + 12) % 12;
    for (int i = 0; i < 7; ++i)
        if (scale[i] == pc)
            return true;
    return false;
}

// One bar of melody: notes as (start in eighths, length in eighths, key); key 0 is a rest.
struct MelodyNote {
    int start, length, key;
};
using Phrase = std::vector<std::vector<MelodyNote>>; // one list per bar

// A phrase over `chords`: strong beats take chord tones, the others step through the scale,
// within an octave and a half above `low`. The rhythm of each bar comes from a small set.
Phrase composePhrase(std::mt19937& rng, const std::vector<Chord>& chords, int beatsPerBar,
                     int tonic, bool minor, int low) {
    static const std::vector<std::vector<int>> rhythms4 = {
        {2, 2, 2, 2}, {2, 1, 1, 2, 2}, {3, 1, 2, 2}, {1, 1, 2, 1, 1, 2}, {4, 2, 2}, {2, 2, 4}};
    static const std::vector<std::vector<int>> rhythms3 = {{2, 2, 2}, {4, 2}, {2, 1, 1, 2}, {6}};
    const auto& rhythms = beatsPerBar == 3 ? rhythms3 : rhythms4;
    Phrase phrase;
    int note = low + 7;
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        const bool last = bar + 1 == chords.size();
        const std::vector<int>& rhythm =
            last ? rhythms[rhythms.size() - 1] : rhythms[rng() % (rhythms.size() - 1)];
        std::vector<int> tones = chordTones(chords[bar]);
        std::vector<MelodyNote> notes;
        int at = 0;
        for (std::size_t i = 0; i < rhythm.size(); ++i) {
            const bool strong = at % 4 == 0;
            int next = note;
            if (strong || last) {
                // The nearest chord tone (in any octave) within reach of the line.
                int best = note, bestDistance = 100;
                for (int t : tones)
                    for (int octave = -2; octave <= 3; ++octave) {
                        int candidate = t + 12 * octave;
                        int distance = std::abs(candidate - note) + int(rng() % 3);
                        if (candidate >= low && candidate <= low + 19 && distance < bestDistance) {
                            best = candidate;
                            bestDistance = distance;
                        }
                    }
                next = best;
            } else {
                int step = int(rng() % 5) - 2; // -2 .. 2 scale steps
                if (step == 0)
                    step = 1;
                next = note;
                for (int s = 0; s != step; s += step > 0 ? 1 : -1) {
                    do
                        next += step > 0 ? 1 : -1;
                    while (!inScale(next, tonic, minor));
                }
                if (next < low || next > low + 19)
                    next = note;
            }
            note = next;
            const bool rest = !strong && !last && rng() % 9 == 0;
            notes.push_back({at, rhythm[i], rest ? 0 : note});
            at += rhythm[i];
        }
        phrase.push_back(notes);
    }
    return phrase;
}

// --- Standard MIDI File -------------------------------------------------------------------------

constexpr int kTicksPerQuarter = 480;
constexpr int kEighth = kTicksPerQuarter / 2;

struct Event {
    int tick;
    int order; // note-offs (0) before other events (1) at the same tick
    Bytes data;
};

class Track {
public:
    void meta(int tick, int type, const std::string& text) {
        Bytes d = {0xFF, std::uint8_t(type), std::uint8_t(text.size())};
        d.insert(d.end(), text.begin(), text.end());
        events_.push_back({tick, 1, d});
    }
    void tempo(int tick, int bpm) {
        const int us = 60'000'000 / bpm;
        events_.push_back(
            {tick,
             1,
             {0xFF, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)}});
    }
    void timeSignature(int tick, int beats) {
        events_.push_back({tick, 1, {0xFF, 0x58, 0x04, std::uint8_t(beats), 2, 24, 8}});
    }
    void program(int tick, int channel, int program) {
        events_.push_back({tick, 1, {std::uint8_t(0xC0 | channel), std::uint8_t(program)}});
    }
    void control(int tick, int channel, int controller, int value) {
        events_.push_back(
            {tick,
             1,
             {std::uint8_t(0xB0 | channel), std::uint8_t(controller), std::uint8_t(value)}});
    }
    void note(int tick, int length, int channel, int key, int velocity) {
        if (key <= 0 || length <= 0)
            return;
        events_.push_back(
            {tick, 1, {std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity)}});
        events_.push_back({tick + length, 0, {std::uint8_t(0x80 | channel), std::uint8_t(key), 0}});
    }
    Bytes chunk() const {
        std::vector<Event> sorted = events_;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        Bytes body;
        int last = 0;
        for (const Event& e : sorted) {
            writeVarLen(body, e.tick - last);
            last = e.tick;
            body.insert(body.end(), e.data.begin(), e.data.end());
        }
        writeVarLen(body, 0);
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        Bytes out = {'M', 'T', 'r', 'k'};
        putBE32(out, std::uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    static void putBE32(Bytes& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(std::uint8_t(v >> s));
    }

private:
    static void writeVarLen(Bytes& out, int value) {
        std::uint8_t stack[5];
        int n = 0;
        stack[n++] = std::uint8_t(value & 0x7F);
        while (value >>= 7)
            stack[n++] = std::uint8_t(0x80 | (value & 0x7F));
        while (n)
            out.push_back(stack[--n]);
    }
    std::vector<Event> events_;
};

Bytes midiFile(const std::vector<Track>& tracks) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    out.push_back(std::uint8_t(tracks.size() >> 8));
    out.push_back(std::uint8_t(tracks.size()));
    out.push_back(std::uint8_t(kTicksPerQuarter >> 8));
    out.push_back(std::uint8_t(kTicksPerQuarter & 0xFF));
    for (const Track& t : tracks) {
        Bytes c = t.chunk();
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

enum class ChordStyle { Sustained, Broken, Stabs };
enum class BassStyle { RootFifth, Walking, Pulse };

struct SongRecipe {
    const char* file;
    const char* title;
    int bpm;
    int beatsPerBar;
    int tonic; // MIDI note of the key's tonic in octave 4 (60 = C4)
    bool minor;
    std::vector<Chord> verse;  // the A phrase's chords, one a bar (eight)
    std::vector<Chord> bridge; // the B phrase's (eight)
    int chordProgram, melodyProgram, bassProgram;
    ChordStyle chords;
    BassStyle bass;
    unsigned seed;
};

void drumBar(Track& t, int bar0, int beats, bool fill, bool crash, bool light) {
    const int bar = bar0;
    const int ch = 9;
    if (crash)
        t.note(bar, kTicksPerQuarter, ch, 49, 100);
    for (int e = 0; e < beats * 2; ++e) {
        const int at = bar + e * kEighth;
        const int beat = e / 2;
        const bool onBeat = e % 2 == 0;
        if (fill && beat >= beats - 1) {
            static const int toms[4] = {50, 48, 45, 41};
            t.note(at, kEighth, ch, toms[e % 4], 105);
            t.note(at + kEighth / 2, kEighth / 2, ch, toms[(e + 1) % 4], 90);
            continue;
        }
        t.note(at, kEighth / 2, ch, e == beats * 2 - 1 && !light ? 46 : 42, onBeat ? 80 : 60);
        if (beats == 3) {
            if (e == 0)
                t.note(at, kEighth, ch, 36, 110);
            if (onBeat && beat > 0)
                t.note(at, kEighth, ch, light ? 37 : 38, light ? 70 : 85);
        } else {
            if (onBeat && (beat == 0 || beat == 2))
                t.note(at, kEighth, ch, 36, 112);
            if (!onBeat && beat == 2 && !light)
                t.note(at, kEighth, ch, 36, 90);
            if (onBeat && (beat == 1 || beat == 3))
                t.note(at, kEighth, ch, light ? 37 : 38, light ? 75 : 100);
        }
    }
}

void chordBar(Track& t, int bar, int beats, const Chord& c, ChordStyle style, int velocity) {
    const int length = beats * kTicksPerQuarter;
    std::vector<int> tones = chordTones(c);
    for (int& n : tones)
        n += 12; // octave 4
    switch (style) {
    case ChordStyle::Sustained:
        for (int n : tones)
            t.note(bar, length - 20, 0, n, velocity);
        break;
    case ChordStyle::Broken:
        for (int e = 0; e < beats * 2; ++e)
            t.note(bar + e * kEighth, kEighth * 2, 0,
                   tones[std::size_t(e) % tones.size()] + (e % 4 == 3 ? 12 : 0),
                   velocity - (e % 2) * 12);
        break;
    case ChordStyle::Stabs:
        for (int beat = 0; beat < beats; ++beat)
            for (int n : tones)
                t.note(bar + beat * kTicksPerQuarter + (beat % 2) * kEighth, kEighth, 0, n,
                       velocity - (beat % 2) * 10);
        break;
    }
}

void bassBar(Track& t, int bar, int beats, const Chord& c, const Chord& next, BassStyle style,
             int tonic, bool minor) {
    const int root = c.root - 12; // octave 2
    const int ch = 1;
    switch (style) {
    case BassStyle::RootFifth:
        t.note(bar, kTicksPerQuarter * 2 - 30, ch, root, 100);
        if (beats == 3)
            t.note(bar + 2 * kTicksPerQuarter, kTicksPerQuarter - 30, ch, root + 7, 90);
        else
            t.note(bar + 2 * kTicksPerQuarter, kTicksPerQuarter * 2 - 30, ch, root + 7, 90);
        break;
    case BassStyle::Walking: {
        // Root, chord tone, chord tone, then a step leading into the next chord's root.
        const int target = next.root - 12;
        int approach = target + (target > root ? -1 : 1);
        if (!inScale(approach, tonic, minor))
            approach = target + (target > root ? -2 : 2);
        const int line[4] = {root, root + (c.minor ? 3 : 4), root + 7, approach};
        for (int beat = 0; beat < beats; ++beat)
            t.note(bar + beat * kTicksPerQuarter, kTicksPerQuarter - 30, ch,
                   beat == beats - 1 ? approach : line[beat], beat == 0 ? 105 : 88);
        break;
    }
    case BassStyle::Pulse:
        for (int e = 0; e < beats * 2; ++e)
            t.note(bar + e * kEighth, kEighth - 20, ch, root + (e % 4 == 3 ? 12 : 0),
                   e % 2 ? 80 : 100);
        break;
    }
}

void melodyPhrase(Track& t, int bar0, int beats, const Phrase& phrase, int velocity) {
    for (std::size_t b = 0; b < phrase.size(); ++b) {
        const int bar = bar0 + int(b) * beats * kTicksPerQuarter;
        for (const MelodyNote& n : phrase[b])
            t.note(bar + n.start * kEighth, n.length * kEighth - 25, 2, n.key,
                   velocity + (n.start % 4 == 0 ? 8 : 0));
    }
}

Bytes composeSong(const SongRecipe& r) {
    std::mt19937 rng(r.seed);
    const int barTicks = r.beatsPerBar * kTicksPerQuarter;
    const int melodyLow = r.tonic + 2;
    const Phrase verse = composePhrase(rng, r.verse, r.beatsPerBar, r.tonic, r.minor, melodyLow);
    Phrase verseEnding = verse; // the second A answers the first with a new last two bars
    {
        std::vector<Chord> tail(r.verse.end() - 2, r.verse.end());
        Phrase t = composePhrase(rng, tail, r.beatsPerBar, r.tonic, r.minor, melodyLow);
        verseEnding[6] = t[0];
        verseEnding[7] = t[1];
    }
    const Phrase bridge =
        composePhrase(rng, r.bridge, r.beatsPerBar, r.tonic, r.minor, melodyLow + 3);

    Track meta, chords, bass, melody, drums;
    meta.meta(0, 0x03, r.title);
    meta.meta(0, 0x02, "Tarrowmere Radio demo music");
    meta.tempo(0, r.bpm);
    meta.timeSignature(0, r.beatsPerBar);
    chords.program(0, 0, r.chordProgram);
    chords.control(0, 0, 7, 88);
    chords.control(0, 0, 10, 44);
    bass.program(0, 1, r.bassProgram);
    bass.control(0, 1, 7, 110);
    melody.program(0, 2, r.melodyProgram);
    melody.control(0, 2, 7, 112);
    melody.control(0, 2, 10, 80);
    melody.control(0, 2, 91, 50);
    drums.control(0, 9, 7, 100);

    // Intro (the verse's first four chords, no melody), A, A', B, A', ending.
    struct Section {
        const std::vector<Chord>* chords;
        const Phrase* melody;
        int bars;
    };
    const std::vector<Chord> intro(r.verse.begin(), r.verse.begin() + 4);
    const std::vector<Section> form = {{&intro, nullptr, 4},        {&r.verse, &verse, 8},
                                       {&r.verse, &verseEnding, 8}, {&r.bridge, &bridge, 8},
                                       {&r.verse, &verse, 8},       {&r.verse, &verseEnding, 8}};
    int bar = 0;
    for (const Section& s : form) {
        for (int i = 0; i < s.bars; ++i) {
            const int at = (bar + i) * barTicks;
            const Chord& c = (*s.chords)[std::size_t(i)];
            const Chord& next = (*s.chords)[std::size_t(i + 1) % s.chords->size()];
            chordBar(chords, at, r.beatsPerBar, c, r.chords, s.melody ? 70 : 80);
            bassBar(bass, at, r.beatsPerBar, c, next, r.bass, r.tonic, r.minor);
            drumBar(drums, at, r.beatsPerBar, i == s.bars - 1, i == 0, s.melody == &bridge);
        }
        if (s.melody)
            melodyPhrase(melody, bar * barTicks, r.beatsPerBar, *s.melody, 92);
        bar += s.bars;
    }
    // Ending: the tonic chord held for a bar, a last crash.
    const Chord home = {r.tonic - 12, r.minor};
    const int end = bar * barTicks;
    for (int n : chordTones(home)) {
        chords.note(end, barTicks, 0, n + 12, 85);
    }
    bass.note(end, barTicks, 1, home.root - 12, 105);
    melody.note(end, barTicks, 2, r.tonic + 12, 90);
    drums.note(end, kTicksPerQuarter, 9, 49, 105);
    drums.note(end, kTicksPerQuarter, 9, 36, 110);
    meta.meta(end + barTicks + kTicksPerQuarter, 0x01, "end");
    return midiFile({meta, chords, bass, melody, drums});
}

// --- ProTracker module
// ----------------------------------------------------------------------------

// Periods of C-1 to B-3 (finetune 0).
int period(int noteFromC1) {
    static const int table[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    return table[std::clamp(noteFromC1, 0, 35)];
}

struct Sample {
    std::string name;
    std::vector<std::int8_t> data; // even length
    int volume = 64;
    int loopStart = 0, loopLength = 0; // in samples; 0 = no loop
};

std::vector<std::int8_t> cycle(int n, const std::function<double(double)>& wave, double amp) {
    std::vector<std::int8_t> d(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        d[std::size_t(i)] = std::int8_t(std::lround(127 * amp * wave(double(i) / n)));
    return d;
}

std::vector<Sample> moduleSamples() {
    const double pi = 3.14159265358979;
    std::vector<Sample> s;
    // 1 lead: a soft square, 32 samples a cycle (C-2 sounds near C4)
    Sample lead{"lead",
                cycle(
                    32, [](double x) { return x < 0.5 ? 0.8 : -0.8; }, 0.7),
                48, 0, 32};
    // 2 bass: a rounded saw an octave lower
    Sample bass{
        "bass",
        cycle(
            64, [pi](double x) { return 0.7 * (2 * x - 1) + 0.3 * std::sin(2 * pi * x); }, 0.9),
        64, 0, 64};
    // 3 chord: a bright pulse for the arpeggio channel
    Sample pad{"chord",
               cycle(
                   32, [](double x) { return x < 0.25 ? 0.9 : -0.3; }, 0.6),
               40, 0, 32};
    // 4 kick: a falling sine
    Sample kick{"kick", {}, 64};
    double phase = 0;
    for (int i = 0; i < 1600; ++i) {
        const double f = 180.0 * std::exp(-i / 300.0) + 45.0;
        phase += 2 * pi * f / 8287.0;
        kick.data.push_back(std::int8_t(std::lround(120 * std::exp(-i / 700.0) * std::sin(phase))));
    }
    // 5 snare and 6 hat: noise with a tone underneath, and a short hiss
    std::mt19937 noise(7);
    Sample snare{"snare", {}, 56}, hat{"hat", {}, 36};
    for (int i = 0; i < 1400; ++i) {
        const double n = double(int(noise() % 255) - 127);
        const double tone = 60 * std::sin(2 * pi * 190.0 * i / 8287.0) * std::exp(-i / 250.0);
        snare.data.push_back(std::int8_t(std::lround((0.7 * n + tone) * std::exp(-i / 380.0))));
    }
    for (int i = 0; i < 400; ++i)
        hat.data.push_back(
            std::int8_t(std::lround(double(int(noise() % 255) - 127) * std::exp(-i / 90.0))));
    for (Sample* x : {&kick, &snare, &hat})
        if (x->data.size() % 2)
            x->data.push_back(0);
    s = {lead, bass, pad, kick, snare, hat};
    return s;
}

struct Cell {
    int sample = 0; // 1-based, 0 none
    int note = -1;  // from C-1, -1 none
    int effect = 0, param = 0;
};
using Pattern = std::vector<std::array<Cell, 4>>; // 64 rows

Bytes moduleFile(const std::string& title, const std::vector<Sample>& samples,
                 const std::vector<Pattern>& patterns, const std::vector<int>& order) {
    Bytes out;
    auto text = [&](const std::string& t, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(i < t.size() ? std::uint8_t(t[i]) : 0);
    };
    auto be16 = [&](int v) {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    };
    text(title, 20);
    for (std::size_t i = 0; i < 31; ++i) {
        if (i < samples.size()) {
            const Sample& s = samples[i];
            text(s.name, 22);
            be16(int(s.data.size() / 2));
            out.push_back(0);
            out.push_back(std::uint8_t(s.volume));
            be16(s.loopStart / 2);
            be16(s.loopLength ? s.loopLength / 2 : 1);
        } else {
            text("", 22);
            be16(0);
            out.push_back(0);
            out.push_back(0);
            be16(0);
            be16(1);
        }
    }
    out.push_back(std::uint8_t(order.size()));
    out.push_back(127);
    for (int i = 0; i < 128; ++i)
        out.push_back(std::uint8_t(i < int(order.size()) ? order[std::size_t(i)] : 0));
    text("M.K.", 4);
    for (const Pattern& p : patterns)
        for (const auto& row : p)
            for (const Cell& c : row) {
                const int per = c.note >= 0 ? period(c.note) : 0;
                out.push_back(std::uint8_t((c.sample & 0xF0) | (per >> 8)));
                out.push_back(std::uint8_t(per & 0xFF));
                out.push_back(std::uint8_t(((c.sample & 0x0F) << 4) | c.effect));
                out.push_back(std::uint8_t(c.param));
            }
    for (const Sample& s : samples)
        for (std::int8_t v : s.data)
            out.push_back(std::uint8_t(v));
    return out;
}

Bytes composeModule() {
    // E minor: Em C G D, then Am Em C D for the middle part. Notes from C-1: E-1 = 4.
    struct ModChord {
        int root; // from C-1, bass octave
        bool minor;
    };
    const std::vector<ModChord> verse = {{4, true}, {0, false}, {7, false}, {2, false}};
    const std::vector<ModChord> middle = {{9, true}, {4, true}, {0, false}, {2, false}};
    const int scale[7] = {4, 6, 7, 9, 11, 12, 14}; // E minor from E-1

    auto drums = [](Pattern& p, bool fill) {
        for (int row = 0; row < 64; ++row) {
            Cell& c = p[std::size_t(row)][0];
            const int inBar = row % 16;
            if (inBar == 0 || inBar == 8 || inBar == 10)
                c = {4, 12};
            else if (inBar == 4 || inBar == 12 || (fill && row >= 56 && row % 2 == 0))
                c = {5, 12};
            else if (row % 2 == 0)
                c = {6, 24};
        }
    };
    auto harmony = [](Pattern& p, const std::vector<ModChord>& chords) {
        for (int bar = 0; bar < 4; ++bar) {
            const ModChord& ch = chords[std::size_t(bar)];
            const int third = ch.minor ? 3 : 4;
            for (int beat = 0; beat < 4; ++beat) {
                const int row = bar * 16 + beat * 4;
                // bass: root, root, fifth, octave
                const int bassNotes[4] = {ch.root, ch.root, ch.root + 7, ch.root + 12};
                p[std::size_t(row)][1] = {2, bassNotes[beat], 0, 0};
                p[std::size_t(row + 2)][1] = {2, ch.root + (beat % 2 ? 7 : 0), 0xC, 40};
            }
            // chord: an arpeggio held through the bar (effect 0: root, +third, +fifth)
            p[std::size_t(bar * 16)][2] = {3, ch.root + 12, 0x0, (third << 4) | 7};
            for (int row = bar * 16 + 1; row < bar * 16 + 16; ++row)
                p[std::size_t(row)][2] = {0, -1, 0x0, (third << 4) | 7};
        }
    };
    auto melody = [&](Pattern& p, const std::vector<ModChord>& chords, unsigned seed) {
        std::mt19937 r(seed);
        int degree = 4;
        for (int bar = 0; bar < 4; ++bar) {
            const ModChord& ch = chords[std::size_t(bar)];
            for (int row = bar * 16; row < bar * 16 + 16; row += 2) {
                const bool strong = row % 8 == 0;
                if (!strong && r() % 3 == 0)
                    continue; // held over
                if (strong) {
                    // a chord tone near the line
                    const int tones[3] = {ch.root + 12, ch.root + 12 + (ch.minor ? 3 : 4),
                                          ch.root + 19};
                    int best = tones[0];
                    for (int t : tones)
                        if (std::abs(t - (scale[degree % 7] + 12 * (degree / 7) + 12)) <
                            std::abs(best - (scale[degree % 7] + 12 * (degree / 7) + 12)))
                            best = t;
                    p[std::size_t(row)][3] = {1, std::clamp(best, 12, 35), 0, 0};
                } else {
                    degree = std::clamp(degree + int(r() % 3) - 1, 0, 9);
                    p[std::size_t(row)][3] = {
                        1, std::clamp(scale[degree % 7] + 12 * (degree / 7) + 12, 12, 35), 0, 0};
                }
            }
        }
    };
    auto fresh = [] { return Pattern(64); };
    Pattern intro = fresh(), a = fresh(), a2 = fresh(), b = fresh(), outro = fresh();
    for (Pattern* p : {&intro, &a, &a2})
        harmony(*p, verse);
    harmony(b, middle);
    harmony(outro, verse);
    drums(intro, true);
    drums(a, false);
    drums(a2, true);
    drums(b, true);
    drums(outro, false);
    melody(a, verse, 11);
    melody(a2, verse, 11);
    melody(a2, verse, 12); // the answer: the same opening, a new ending
    for (int row = 0; row < 32; ++row)
        a2[std::size_t(row)][3] = a[std::size_t(row)][3];
    melody(b, middle, 31);
    // The last bar of the ending: E minor held, the drums stop.
    for (int row = 48; row < 64; ++row) {
        outro[std::size_t(row)][0] = {};
        outro[std::size_t(row)][1] = {};
    }
    outro[48][1] = {2, 4, 0, 0};
    outro[48][3] = {1, 16, 0, 0};
    outro[63][0] = {0, -1, 0xC, 0};
    return moduleFile("Moss Circuit", moduleSamples(), {intro, a, a2, b, outro},
                      {0, 1, 2, 3, 1, 2, 3, 2, 4});
}

bool write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate-demo-music OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    using C = Chord;
    const std::vector<SongRecipe> songs = {
        // C major: I V vi IV, the bridge IV V iii vi.
        {"harbour_lights.mid",
         "Harbour Lights",
         100,
         4,
         60,
         false,
         {C{48, false}, C{43, false}, C{45, true}, C{41, false}, C{48, false}, C{43, false},
          C{41, false}, C{43, false, true}},
         {C{41, false}, C{43, false}, C{40, true}, C{45, true}, C{38, true, true}, C{43, false},
          C{41, false}, C{43, false, true}},
         0,
         73,
         33,
         ChordStyle::Broken,
         BassStyle::RootFifth,
         1},
        // A minor: i VI III VII, the bridge iv i VI V.
        {"copper_lanterns.mid",
         "Copper Lanterns",
         120,
         4,
         57,
         true,
         {C{45, true}, C{41, false}, C{48, false}, C{43, false}, C{45, true}, C{41, false},
          C{48, false}, C{40, false}},
         {C{38, true}, C{45, true}, C{41, false}, C{40, false}, C{38, true}, C{45, true},
          C{41, false}, C{40, false, true}},
         48,
         80,
         38,
         ChordStyle::Sustained,
         BassStyle::Pulse,
         2},
        // D major: I vi ii V turnarounds with a walking bass.
        {"northbound_rail.mid",
         "Northbound Rail",
         140,
         4,
         62,
         false,
         {C{50, false}, C{47, true}, C{40, true}, C{45, false, true}, C{50, false}, C{47, true},
          C{40, true}, C{45, false, true}},
         {C{43, false}, C{45, false}, C{42, true}, C{47, true}, C{43, false}, C{40, true},
          C{45, false}, C{45, false, true}},
         16,
         25,
         32,
         ChordStyle::Stabs,
         BassStyle::Walking,
         3},
        // F major waltz: I vi IV V, the bridge ii V I vi.
        {"evening_tide.mid",
         "Evening Tide",
         90,
         3,
         65,
         false,
         {C{41, false}, C{38, true}, C{46, false}, C{48, false}, C{41, false}, C{38, true},
          C{46, false}, C{48, false, true}},
         {C{43, true}, C{48, false}, C{41, false}, C{38, true}, C{43, true}, C{48, false},
          C{46, false}, C{48, false, true}},
         0,
         11,
         32,
         ChordStyle::Broken,
         BassStyle::RootFifth,
         4},
    };
    bool ok = true;
    for (const SongRecipe& r : songs)
        ok = write(folder + "/" + r.file, composeSong(r)) && ok;
    ok = write(folder + "/moss_circuit.mod", composeModule()) && ok;
    return ok ? 0 : 1;
}
