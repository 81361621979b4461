// A small benchmark harness: each benchmark runs its body for a number of rounds and reports
// the time per round and, when it says how much a round handles, the throughput. A benchmark may
// name an anchor (another implementation of the same work); the anchor is timed in the same run,
// batch for batch beside it, and the ratio printed, so a figure never depends on a machine's
// speed or load alone.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Case {
  std::string name;
  std::function<void()> body;
  int rounds;              // 0: the body times and prints its own measurements
  uint64_t unitsPerRound;  // bytes, pixels, commands: what the rate column counts
  std::string anchor;      // name of an anchor case, or empty
};

inline std::vector<Case>& Registry() {
  static std::vector<Case> cases;
  return cases;
}

// Anchors are timed only beside the cases that name them, never listed alone.
inline std::map<std::string, Case>& Anchors() {
  static std::map<std::string, Case> anchors;
  return anchors;
}

struct Register {
  Register(const char* name, int rounds, uint64_t unitsPerRound, std::function<void()> body, std::string anchor = {}) {
    Registry().push_back({name, std::move(body), rounds, unitsPerRound, std::move(anchor)});
  }
};

struct RegisterAnchor {
  RegisterAnchor(const char* name, int rounds, uint64_t unitsPerRound, std::function<void()> body) {
    Anchors()[name] = {name, std::move(body), rounds, unitsPerRound, {}};
  }
};

// Work that only the body knows (commands actually dispatched, say): added up over the rounds
// of a batch, it replaces the fixed units per round.
inline uint64_t& CountedUnits() {
  static uint64_t units = 0;
  return units;
}
inline void Count(uint64_t units) { CountedUnits() += units; }

// Keeps the optimiser from dropping a result.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

// Other programs share the machine: every figure is the best of this many batches.
constexpr int kBatches = 5;

// The best rate of `frames` calls of `frame` a second over the batches, after one call to warm up.
template <class Frame>
double BestFramesPerSecond(int frames, Frame frame) {
  frame();
  double best = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0 && frames / seconds > best) best = frames / seconds;
  }
  return best;
}

struct Timing {
  double perRound = 1e300;  // seconds
  double rate = 0;          // units a second
};

inline void TimeBatch(const Case& c, Timing& best) {
  CountedUnits() = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < c.rounds; ++i) c.body();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double units = CountedUnits() ? static_cast<double>(CountedUnits()) : static_cast<double>(c.unitsPerRound) * c.rounds;
  if (seconds / c.rounds < best.perRound) {
    best.perRound = seconds / c.rounds;
    best.rate = units / seconds;
  }
}

inline int RunAll(const char* filter) {
  for (Case& c : Registry()) {
    if (filter && c.name.find(filter) == std::string::npos) continue;
    if (c.rounds == 0) {  // times and reports itself
      c.body();
      continue;
    }
    const auto anchor = Anchors().find(c.anchor);
    const bool anchored = !c.anchor.empty() && anchor != Anchors().end();
    c.body();  // warm-up
    if (anchored) anchor->second.body();
    Timing mine, theirs;
    for (int batch = 0; batch < kBatches; ++batch) {
      TimeBatch(c, mine);
      if (anchored) TimeBatch(anchor->second, theirs);
    }
    if (mine.rate > 0)
      std::printf("%-50s %10.3f ms/round %10.1f MB/s", c.name.c_str(), mine.perRound * 1e3, mine.rate / 1e6);
    else
      std::printf("%-50s %10.3f ms/round", c.name.c_str(), mine.perRound * 1e3);
    if (anchored)
      std::printf("   %s %10.1f %6.2fx", anchor->first.c_str(), theirs.rate / 1e6,
                  theirs.rate > 0 ? mine.rate / theirs.rate : 0.0);
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace bench

#define BENCH_CONCAT2(a, b) a##b
#define BENCH_CONCAT(a, b) BENCH_CONCAT2(a, b)
// BENCHMARK_CASE("name", rounds, units per round) { body }
#define BENCHMARK_CASE(name, rounds, units)                                                  \
  static void BENCH_CONCAT(bench_body_, __LINE__)();                                         \
  static bench::Register BENCH_CONCAT(bench_reg_, __LINE__)(name, rounds, units,              \
                                                             BENCH_CONCAT(bench_body_, __LINE__)); \
  static void BENCH_CONCAT(bench_body_, __LINE__)()
// The same with an anchor named by ANCHOR_CASE.
#define BENCHMARK_CASE_ANCHORED(name, rounds, units, anchor)                                 \
  static void BENCH_CONCAT(bench_body_, __LINE__)();                                         \
  static bench::Register BENCH_CONCAT(bench_reg_, __LINE__)(name, rounds, units,              \
                                                             BENCH_CONCAT(bench_body_, __LINE__), anchor); \
  static void BENCH_CONCAT(bench_body_, __LINE__)()
#define ANCHOR_CASE(name, rounds, units)                                                     \
  static void BENCH_CONCAT(bench_body_, __LINE__)();                                         \
  static bench::RegisterAnchor BENCH_CONCAT(bench_reg_, __LINE__)(name, rounds, units,        \
                                                                   BENCH_CONCAT(bench_body_, __LINE__)); \
  static void BENCH_CONCAT(bench_body_, __LINE__)()
