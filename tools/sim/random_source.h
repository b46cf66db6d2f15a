#pragma once

#include <cstdint>
#include <random>

namespace xdsltm::sim {

// Seeded pseudo-random numbers built on the raw Mersenne Twister output, so that one seed gives the same
// line, records and garbage on every standard library.
class RandomSource {
  public:
    explicit RandomSource(std::uint64_t seed) : m_engine(seed) {}

    // Whole number from lo to hi, both included.
    int Between(int lo, int hi) {
        const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        return lo + static_cast<int>(m_engine() % span);
    }

    double Real(double lo, double hi) {
        const double unit = static_cast<double>(m_engine() >> 11) / static_cast<double>(1ULL << 53);
        return lo + (hi - lo) * unit;
    }

    bool Chance(double probability) { return Real(0.0, 1.0) < probability; }

    std::uint8_t Byte() { return static_cast<std::uint8_t>(m_engine() & 0xFF); }

  private:
    std::mt19937_64 m_engine;
};

}  // namespace xdsltm::sim
