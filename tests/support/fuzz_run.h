#pragma once
// The bounded fuzz run that the fuzz programs share: the seeds, then
// mutations of them from a fixed seed, within a count and a time budget.
//
//   <program> [--iterations N] [--seconds S] [--seed X] [--write-seeds DIR]
//
// --write-seeds writes the seed inputs as files (for a libFuzzer corpus)
// and exits.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace mvxtest {

struct FuzzDefaults {
  long long iterations;
  std::uint64_t seed;
  const char* what;  // what the inputs are, for the closing line
};

// mutate(rng, seeds) gives a new input, run(input) tries one; the program's
// exit code.
template <typename Mutate, typename Run>
int RunBoundedFuzz(int argc, char** argv, const FuzzDefaults& defaults, const std::vector<std::string>& seeds,
                   Mutate&& mutate, Run&& run) {
  long long iterations = defaults.iterations;
  double seconds = 20.0;
  std::uint64_t seed = defaults.seed;
  const char* seedDir = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--iterations")) iterations = std::atoll(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 0);
    else if (!std::strcmp(argv[i], "--write-seeds")) seedDir = argv[i + 1];
  }
  if (seedDir) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      const std::string path = std::string(seedDir) + "/seed-" + std::to_string(i);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) {
        std::perror(path.c_str());
        return 1;
      }
      std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      std::fclose(f);
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), seedDir);
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto budget = std::chrono::duration<double>(seconds);
  for (const std::string& s : seeds) run(s);
  std::mt19937_64 rng(seed);
  long long done = 0;
  for (; done < iterations; ++done) {
    if ((done & 63) == 0 && std::chrono::steady_clock::now() - start > budget) break;
    run(mutate(rng, seeds));
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu seeds and %lld mutated %s in %.1f s, no fault\n", seeds.size(), done, defaults.what, took);
  return 0;
}

}  // namespace mvxtest
