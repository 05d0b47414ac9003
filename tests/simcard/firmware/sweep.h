#pragma once
// Seeded random sweeps of the firmware's kernels: every run draws the same
// cases from a fixed seed, MVX_SWEEP_SEED picks another run, and a failure
// names the seed and the case so that it can be run again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fwsweep {

inline constexpr std::uint64_t kDefaultSeed = 0x51D0C0DE;

inline std::uint64_t RunSeed() {
  const char* s = std::getenv("MVX_SWEEP_SEED");
  return s != nullptr && *s != '\0' ? std::strtoull(s, nullptr, 0) : kDefaultSeed;
}

// The number of cases a sweep runs: MVX_SWEEP_CASES, or its own default.
inline int RunCases(int fallback) {
  const char* s = std::getenv("MVX_SWEEP_CASES");
  return s != nullptr && *s != '\0' ? std::atoi(s) : fallback;
}

// splitmix64: each case gets its own stream from the run seed and its index.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  Rng(std::uint64_t seed, std::uint64_t index) : state_(seed ^ (index * 0x9E3779B97F4A7C15ull)) { Next(); }
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  std::int64_t Int(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // Spread evenly over the orders of magnitude between lo and hi (> 0).
  double LogUniform(double lo, double hi) { return std::exp(Uniform(std::log(lo), std::log(hi))); }
  bool Chance(double p) { return Unit() < p; }

 private:
  std::uint64_t state_;
};

// The case numbers that shard `shard` of `shards` runs: `cases` of them
// (shard, shard + shards, ...), or only case `only` (0 or more) when it is
// this shard's.
inline std::vector<int> ShardCases(int shard, int shards, int cases, int only) {
  if (only >= 0) return only % shards == shard ? std::vector<int>{only} : std::vector<int>{};
  std::vector<int> indexes;
  for (int k = 0; k < cases; ++k) indexes.push_back(k * shards + shard);
  return indexes;
}

// The words a failure carries.
inline std::string Where(std::uint64_t seed, int index) {
  return "sweep seed " + std::to_string(seed) + " case " + std::to_string(index) +
         " (MVX_SWEEP_SEED=" + std::to_string(seed) + " runs this sweep again)";
}

}  // namespace fwsweep
