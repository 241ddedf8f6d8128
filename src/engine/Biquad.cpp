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

void Biquad::process(float* x, std::size_t count) {
    if (identity_)
        return;
    for (int c = 0; c < 2; ++c) {
        double z1 = z1_[c], z2 = z2_[c];
        for (std::size_t i = 0; i < count; ++i) {
            double in = x[i * 2 + c];
            double out = b0_ * in + z1;
            z1 = b1_ * in - a1_ * out + z2;
            z2 = b2_ * in - a2_ * out;
            x[i * 2 + c] = static_cast<float>(out);
        }
        // Denormals would slow the mixer down on a decaying tail.
        if (std::abs(z1) < 1e-20)
            z1 = 0;
        if (std::abs(z2) < 1e-20)
            z2 = 0;
        z1_[c] = z1;
        z2_[c] = z2;
    }
}

} // namespace tr::engine
