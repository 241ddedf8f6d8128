#include "engine/Biquad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tr::engine {

void Biquad::configure(const FilterParams& p, double sampleRate) {
    unity_ = p.gainDb == 0.0f || !std::isfinite(p.gainDb);
    if (unity_ && identity_)
        return; // at rest and staying so
    double gain = unity_ ? 0.0 : std::clamp(static_cast<double>(p.gainDb), -60.0, 60.0);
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
    // The coefficients glide there (a straight line between two stable filters stays stable),
    // and a filter brought back to 0 dB keeps its poles while its memory dies away: a change
    // is heard at once, without a step in the sound.
    target_ = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    glideLeft_ = kGlideFrames;
    identity_ = false;
}

namespace {

using Pair = double __attribute__((vector_size(16))); // left and right

struct Stage {
    Pair c[5]; // b0 b1 b2 a1 a2
    Pair step[5];
    Pair z1, z2;
    std::size_t glideLeft;
};

// Frame by frame through the whole chain, both sides as one pair of lanes: the processor
// overlaps the recursions of different filters, where one filter at a time waits on its own
// previous result.
template <bool kGliding>
void runStages(Stage* stages, std::size_t used, float* x, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Pair v = {x[i * 2], x[i * 2 + 1]};
        for (std::size_t k = 0; k < used; ++k) {
            Stage& s = stages[k];
            if constexpr (kGliding) {
                if (s.glideLeft) {
                    for (int j = 0; j < 5; ++j)
                        s.c[j] += s.step[j];
                    --s.glideLeft;
                }
            }
            const Pair out = s.c[0] * v + s.z1;
            s.z1 = s.c[1] * v - s.c[3] * out + s.z2;
            s.z2 = s.c[2] * v - s.c[4] * out;
            v = out;
        }
        x[i * 2] = static_cast<float>(v[0]);
        x[i * 2 + 1] = static_cast<float>(v[1]);
    }
}

} // namespace

void Biquad::processChain(Biquad* const* chain, std::size_t n, float* x, std::size_t count) {
    constexpr std::size_t kMaxStages = 16;
    Stage stages[kMaxStages];
    Biquad* owners[kMaxStages];
    std::size_t used = 0;
    bool gliding = false;
    auto run = [&] {
        if (gliding)
            runStages<true>(stages, used, x, count);
        else
            runStages<false>(stages, used, x, count);
        for (std::size_t k = 0; k < used; ++k) {
            const Stage& s = stages[k];
            Biquad& f = *owners[k];
            f.glideLeft_ = s.glideLeft;
            for (int j = 0; j < 5; ++j)
                f.coeffs_[size_t(j)] = f.glideLeft_ ? s.c[j][0] : f.target_[size_t(j)];
            // Denormals would slow the mixer down on a decaying tail; a 0 dB filter whose
            // memory has died away passes the sound untouched from now on.
            const double rest = f.unity_ ? 1e-9 : 1e-20;
            bool resting = true;
            for (int c = 0; c < 2; ++c) {
                f.z1_[c] = std::abs(s.z1[c]) < rest ? 0.0 : s.z1[c];
                f.z2_[c] = std::abs(s.z2[c]) < rest ? 0.0 : s.z2[c];
                resting = resting && f.z1_[c] == 0 && f.z2_[c] == 0;
            }
            f.identity_ = f.unity_ && f.glideLeft_ == 0 && resting;
        }
        used = 0;
        gliding = false;
    };
    for (std::size_t k = 0; k < n; ++k) {
        Biquad& f = *chain[k];
        if (f.identity_)
            continue;
        Stage& s = stages[used];
        // A glide covers what is left of it in this block, then lands on the target exactly.
        const std::size_t glide = std::min(f.glideLeft_, count);
        for (int j = 0; j < 5; ++j) {
            const double c = f.coeffs_[size_t(j)];
            const double d = f.glideLeft_ ? (f.target_[size_t(j)] - c) / double(f.glideLeft_) : 0;
            s.c[j] = Pair{c, c};
            s.step[j] = Pair{d, d};
        }
        s.z1 = Pair{f.z1_[0], f.z1_[1]};
        s.z2 = Pair{f.z2_[0], f.z2_[1]};
        s.glideLeft = f.glideLeft_;
        gliding = gliding || glide > 0;
        owners[used++] = &f;
        if (used == kMaxStages)
            run();
    }
    if (used)
        run();
}

} // namespace tr::engine
