#pragma once
// The program's random sources. Production seeds them from the system's random device; tests
// give a fixed seed so every draw is repeatable.

#include <cstdint>
#include <optional>
#include <random>

namespace tr {

// The classic C runtime generator: values 0 to 32767 (the range the player's formulas assume,
// whatever the platform's RAND_MAX).
class CRand {
public:
    static constexpr int max = 32767;
    void seed(uint32_t s) { state_ = s; }
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_ = 1;
};

// Stands in for the system's random device: real entropy, or a repeatable sequence in tests.
class SeedSource {
public:
    SeedSource() = default;
    explicit SeedSource(uint32_t fixedSeed) : fixed_(std::mt19937(fixedSeed)) {}
    uint32_t next();

private:
    std::optional<std::mt19937> fixed_;
};

struct RandomSources {
    SeedSource seeds;
    CRand crand;     // rand()
    std::mt19937 mt; // the long-lived Mersenne Twister engine

    RandomSources() { reseed(); }
    explicit RandomSources(uint32_t fixedSeed) : seeds(fixedSeed) { reseed(); }
    // Seeds both generators from the seed source, as start-up does once.
    void reseed() {
        crand.seed(seeds.next());
        mt.seed(seeds.next());
    }
    // A fresh engine seeded from the seed source.
    std::mt19937 freshEngine() { return std::mt19937(seeds.next()); }
    // Uniform integer over the closed range [lo, hi] drawn from `mt`.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mt); }
    int rand() { return crand.next(); }
};

} // namespace tr
