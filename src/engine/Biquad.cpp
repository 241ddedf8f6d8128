#include "engine/Biquad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tr::engine {

void Biquad::configure(const FilterParams& p, double sampleRate) {
    identity_ = p.gainDb == 0.0f || !std::isfinite(p.gainDb);
    if (identity_)
        return;
    double gain = std::clamp(static_cast<double>(p.gainDb), -60.0, 60.0);
    double f0 = std::clamp(static_cast<double>(p.centerHz), 1.0, sampleRate * 0.49);
    double a = std::pow(10.0, gain / 40.0);
    double w0 = 2.0 * std::numbers::pi * f0 / sampleRate;
    double cw = std::cos(w0);
    double sw = std::sin(w0);
    double b0, b1, b2, a0, a1, a2;
    if (p.kind == FilterKind::Peaking) {
        double bw = p.bandwidthOctaves > 0 ? p.bandwidthOctaves : 1.0;
        double alpha = sw * std::sinh(std::log(2.0) / 2.0 * bw * w0 / sw);
        b0 = 1 + alpha * a;
        b1 = -2 * cw;
        b2 = 1 - alpha * a;
        a0 = 1 + alpha / a;
        a1 = -2 * cw;
        a2 = 1 - alpha / a;
    } else {
        double s = std::clamp(static_cast<double>(p.slope), 0.01, 1.0);
        double alpha = sw / 2.0 * std::sqrt((a + 1.0 / a) * (1.0 / s - 1.0) + 2.0);
        double k = 2.0 * std::sqrt(a) * alpha;
        if (p.kind == FilterKind::LowShelf) {
            b0 = a * ((a + 1) - (a - 1) * cw + k);
            b1 = 2 * a * ((a - 1) - (a + 1) * cw);
            b2 = a * ((a + 1) - (a - 1) * cw - k);
            a0 = (a + 1) + (a - 1) * cw + k;
            a1 = -2 * ((a - 1) + (a + 1) * cw);
            a2 = (a + 1) + (a - 1) * cw - k;
        } else {
            b0 = a * ((a + 1) + (a - 1) * cw + k);
            b1 = -2 * a * ((a - 1) + (a + 1) * cw);
            b2 = a * ((a + 1) + (a - 1) * cw - k);
            a0 = (a + 1) - (a - 1) * cw + k;
            a1 = 2 * ((a - 1) - (a + 1) * cw);
            a2 = (a + 1) - (a - 1) * cw - k;
        }
    }
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

void Biquad::processChain(Biquad* const* chain, std::size_t n, float* x, std::size_t count) {
    // Frame by frame through the whole chain, both sides as one pair of lanes: the processor
    // overlaps the recursions of different filters, where one filter at a time waits on its own
    // previous result.
    using Pair = double __attribute__((vector_size(16)));
    struct Stage {
        Pair b0, b1, b2, a1, a2;
        Pair z1, z2;
    };
    constexpr std::size_t kMaxStages = 16;
    Stage stages[kMaxStages];
    Biquad* owners[kMaxStages];
    std::size_t used = 0;
    auto run = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            Pair v = {x[i * 2], x[i * 2 + 1]};
            for (std::size_t k = 0; k < used; ++k) {
                Stage& s = stages[k];
                const Pair out = s.b0 * v + s.z1;
                s.z1 = s.b1 * v - s.a1 * out + s.z2;
                s.z2 = s.b2 * v - s.a2 * out;
                v = out;
            }
            x[i * 2] = static_cast<float>(v[0]);
            x[i * 2 + 1] = static_cast<float>(v[1]);
        }
        auto flush = [](double z) { return std::abs(z) < 1e-20 ? 0.0 : z; };
        for (std::size_t k = 0; k < used; ++k) {
            const Stage& s = stages[k];
            Biquad& f = *owners[k];
            for (int c = 0; c < 2; ++c) {
                f.z1_[c] = flush(s.z1[c]);
                f.z2_[c] = flush(s.z2[c]);
            }
        }
        used = 0;
    };
    for (std::size_t k = 0; k < n; ++k) {
        Biquad& f = *chain[k];
        if (f.identity_)
            continue;
        stages[used] = {Pair{f.b0_, f.b0_},      Pair{f.b1_, f.b1_}, Pair{f.b2_, f.b2_},
                        Pair{f.a1_, f.a1_},      Pair{f.a2_, f.a2_}, Pair{f.z1_[0], f.z1_[1]},
                        Pair{f.z2_[0], f.z2_[1]}};
        owners[used++] = &f;
        if (used == kMaxStages)
            run();
    }
    if (used)
        run();
}

} // namespace tr::engine
