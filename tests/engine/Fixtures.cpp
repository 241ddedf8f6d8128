#include "engine/Fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>

namespace tr::test {

bool encodeSignal(const std::filesystem::path& path, const std::string& expr, double seconds,
                  const std::string& extraArgs) {
    std::string e;
    for (char c : expr) {
        if (c == ',')
            e += "\\,"; // a comma separates filters unless escaped
        else
            e += c;
    }
    std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"aevalsrc=" + e + "|" + e +
                      ":s=44100:d=" + std::to_string(seconds) + "\" " + extraArgs + " '" +
                      path.string() + "'";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(path);
}

namespace {

void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x >> 16);
    put16(v, x & 0xFFFF);
}
void le16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    le16(v, x & 0xFFFF);
    le16(v, x >> 16);
}
void varLen(std::vector<std::uint8_t>& v, std::uint32_t x) {
    std::uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = x & 0x7F;
        x >>= 7;
    } while (x);
    while (n--)
        v.push_back(static_cast<std::uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

} // namespace

std::vector<std::uint8_t> makeMidiFile(const std::vector<MidiNote>& notes,
                                       const std::vector<MidiTempo>& tempos, int program) {
    // Track 0: tempo map. Track 1: the notes.
    std::vector<std::uint8_t> t0;
    int last = 0;
    for (const auto& t : tempos) {
        varLen(t0, static_cast<std::uint32_t>(t.tick - last));
        last = t.tick;
        t0.insert(t0.end(), {0xFF, 0x51, 0x03});
        t0.push_back(static_cast<std::uint8_t>(t.microsPerQuarter >> 16));
        t0.push_back(static_cast<std::uint8_t>(t.microsPerQuarter >> 8));
        t0.push_back(static_cast<std::uint8_t>(t.microsPerQuarter));
    }
    t0.insert(t0.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::multimap<int, std::vector<std::uint8_t>> events;
    for (const auto& n : notes) {
        auto ch = static_cast<std::uint8_t>(n.channel);
        events.insert({n.startTick,
                       {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(n.key),
                        static_cast<std::uint8_t>(n.velocity)}});
        events.insert(
            {n.startTick + n.lengthTicks,
             {static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(n.key), 0}});
    }
    std::vector<std::uint8_t> t1 = {0x00, 0xC0, static_cast<std::uint8_t>(program)};
    last = 0;
    for (const auto& [tick, bytes] : events) {
        varLen(t1, static_cast<std::uint32_t>(tick - last));
        last = tick;
        t1.insert(t1.end(), bytes.begin(), bytes.end());
    }
    t1.insert(t1.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd'};
    put32(f, 6);
    put16(f, 1);
    put16(f, 2);
    put16(f, 480);
    for (auto* t : {&t0, &t1}) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        put32(f, static_cast<std::uint32_t>(t->size()));
        f.insert(f.end(), t->begin(), t->end());
    }
    return f;
}

std::vector<std::uint8_t> makeProTrackerModule(int rows, int silentRows) {
    const int patterns = (rows + 63) / 64;
    std::vector<std::uint8_t> m(20, 0);
    std::copy_n("engine test", 11, m.begin());
    // 31 sample headers; sample 1 is a 32-byte square wave, looped whole.
    for (int s = 0; s < 31; ++s) {
        std::vector<std::uint8_t> h(30, 0);
        if (s == 0) {
            h[22] = 0;
            h[23] = 16; // length in words: 32 bytes
            h[25] = 64; // volume
            h[26] = 0;
            h[27] = 0; // loop start
            h[28] = 0;
            h[29] = 16; // loop length in words
        } else {
            h[29] = 1;
        }
        m.insert(m.end(), h.begin(), h.end());
    }
    m.push_back(static_cast<std::uint8_t>(patterns));
    m.push_back(127);
    for (int i = 0; i < 128; ++i)
        m.push_back(static_cast<std::uint8_t>(i < patterns ? i : 0));
    m.insert(m.end(), {'M', '.', 'K', '.'});
    const unsigned period = 428; // C-2: the sample plays at 8287 Hz, the tone at 259 Hz
    for (int r = 0; r < patterns * 64; ++r) {
        for (int ch = 0; ch < 4; ++ch) {
            bool note = ch == 0 && r >= silentRows && r < rows && (r - silentRows) % 16 == 0;
            bool stopAfter = ch == 0 && r == rows - 1;
            if (note) {
                m.push_back(static_cast<std::uint8_t>(0x00 | (period >> 8)));
                m.push_back(static_cast<std::uint8_t>(period & 0xFF));
                m.push_back(0x10); // sample 1
                m.push_back(0x00);
            } else if (stopAfter && rows < patterns * 64) {
                m.insert(m.end(), {0, 0, 0x0D, 0}); // pattern break: the song ends here
            } else {
                m.insert(m.end(), {0, 0, 0, 0});
            }
        }
    }
    for (int i = 0; i < 32; ++i)
        m.push_back(static_cast<std::uint8_t>(i < 16 ? 100 : static_cast<std::uint8_t>(-100)));
    return m;
}

namespace {

std::vector<std::uint8_t> chunk(const char* id, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> c(id, id + 4);
    le32(c, static_cast<std::uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1)
        c.push_back(0);
    return c;
}
std::vector<std::uint8_t> list(const char* type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> b(type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return chunk("LIST", b);
}
void name20(std::vector<std::uint8_t>& v, const char* s) {
    std::size_t n = std::char_traits<char>::length(s);
    for (std::size_t i = 0; i < 20; ++i)
        v.push_back(i < n ? static_cast<std::uint8_t>(s[i]) : 0);
}

} // namespace

std::vector<std::uint8_t> makeSquareSoundfont(int program) {
    // 100-sample cycles at 44100 Hz: 441 Hz, stored as key 69.
    const int cycle = 100, cycles = 50, length = cycle * cycles;
    std::vector<std::uint8_t> smpl;
    for (int i = 0; i < length + 46; ++i) {
        int v = i >= length ? 0 : ((i % cycle) < cycle / 2 ? 12000 : -12000);
        le16(smpl, static_cast<unsigned>(static_cast<std::uint16_t>(v)));
    }
    std::vector<std::uint8_t> info;
    {
        std::vector<std::uint8_t> ifil;
        le16(ifil, 2);
        le16(ifil, 1);
        auto a = chunk("ifil", ifil);
        auto b = chunk("isng", {'E', 'M', 'U', '8', '0', '0', '0', 0});
        auto c = chunk("INAM", {'S', 'q', 'u', 'a', 'r', 'e', 0, 0});
        info.insert(info.end(), a.begin(), a.end());
        info.insert(info.end(), b.begin(), b.end());
        info.insert(info.end(), c.begin(), c.end());
    }
    std::vector<std::uint8_t> phdr, pbag, pmod(10, 0), pgen, inst, ibag, imod(10, 0), igen, shdr;
    auto preset = [&](const char* n, unsigned number, unsigned bag) {
        name20(phdr, n);
        le16(phdr, number);
        le16(phdr, 0);
        le16(phdr, bag);
        le32(phdr, 0);
        le32(phdr, 0);
        le32(phdr, 0);
    };
    preset("Square", static_cast<unsigned>(program), 0);
    preset("EOP", 0, 1);
    le16(pbag, 0);
    le16(pbag, 0);
    le16(pbag, 1);
    le16(pbag, 0);
    le16(pgen, 41); // instrument 0
    le16(pgen, 0);
    le16(pgen, 0);
    le16(pgen, 0);
    name20(inst, "Square");
    le16(inst, 0);
    name20(inst, "EOI");
    le16(inst, 1);
    le16(ibag, 0);
    le16(ibag, 0);
    le16(ibag, 2);
    le16(ibag, 0);
    le16(igen, 54); // sample modes: loop
    le16(igen, 1);
    le16(igen, 53); // sample 0
    le16(igen, 0);
    le16(igen, 0);
    le16(igen, 0);
    auto sample = [&](const char* n, std::uint32_t end, std::uint8_t key, unsigned type) {
        name20(shdr, n);
        le32(shdr, 0);
        le32(shdr, end);
        le32(shdr, 0);
        le32(shdr, end);
        le32(shdr, end ? 44100 : 0);
        shdr.push_back(key);
        shdr.push_back(0);
        le16(shdr, 0);
        le16(shdr, type);
    };
    sample("Square", static_cast<std::uint32_t>(length), 69, 1);
    sample("EOS", 0, 0, 0);
    std::vector<std::uint8_t> pdta;
    for (auto [id, body] :
         std::initializer_list<std::pair<const char*, std::vector<std::uint8_t>*>>{
             {"phdr", &phdr},
             {"pbag", &pbag},
             {"pmod", &pmod},
             {"pgen", &pgen},
             {"inst", &inst},
             {"ibag", &ibag},
             {"imod", &imod},
             {"igen", &igen},
             {"shdr", &shdr}}) {
        auto c = chunk(id, *body);
        pdta.insert(pdta.end(), c.begin(), c.end());
    }
    std::vector<std::uint8_t> body = {'s', 'f', 'b', 'k'};
    for (auto part : {list("INFO", info), list("sdta", chunk("smpl", smpl)), list("pdta", pdta)})
        body.insert(body.end(), part.begin(), part.end());
    return chunk("RIFF", body);
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

double toneFrequency(const std::vector<float>& s) {
    std::size_t frames = s.size() / 2;
    int crossings = 0;
    std::size_t first = 0, lastAt = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        if (s[(i - 1) * 2] < 0 && s[i * 2] >= 0) {
            if (crossings == 0)
                first = i;
            lastAt = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return 44100.0 * (crossings - 1) / static_cast<double>(lastAt - first);
}

float peak(const std::vector<float>& s) {
    float p = 0;
    for (float x : s)
        p = std::max(p, std::abs(x));
    return p;
}

double bandDb(const std::vector<float>& s, double hz) {
    std::size_t frames = s.size() / 2;
    double w = 2 * std::numbers::pi * hz / 44100.0;
    double coeff = 2 * std::cos(w), q1 = 0, q2 = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double q0 = coeff * q1 - q2 + s[i * 2];
        q2 = q1;
        q1 = q0;
    }
    double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    return 10 * std::log10(power / (static_cast<double>(frames) * frames) + 1e-30);
}

double strongestFrequency(const std::vector<float>& s, double lo, double hi, double step) {
    double best = lo, bestDb = -1e9;
    for (double f = lo; f <= hi; f += step) {
        double db = bandDb(s, f);
        if (db > bestDb) {
            bestDb = db;
            best = f;
        }
    }
    return best;
}

std::vector<float> pullFrames(engine::AudioEngine& engine, std::size_t frames) {
    std::vector<float> out(frames * 2);
    engine.pull(out.data(), frames);
    return out;
}

std::vector<float> pullSeconds(engine::AudioEngine& engine, double seconds) {
    return pullFrames(engine, static_cast<std::size_t>(seconds * 44100.0));
}

} // namespace tr::test
