// A small benchmark harness: each benchmark runs its body for a number of rounds and reports
// the time per round and, when it says how many bytes a round handles, the throughput.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Case {
  std::string name;
  std::function<void()> body;
  int rounds;  // 0: the body times and prints its own measurements
  uint64_t bytesPerRound;
};

inline std::vector<Case>& Registry() {
  static std::vector<Case> cases;
  return cases;
}

struct Register {
  Register(const char* name, int rounds, uint64_t bytesPerRound, std::function<void()> body) {
    Registry().push_back({name, std::move(body), rounds, bytesPerRound});
  }
};

// Keeps the optimiser from dropping a result.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

inline int RunAll(const char* filter) {
  for (Case& c : Registry()) {
    if (filter && c.name.find(filter) == std::string::npos) continue;
    if (c.rounds == 0) {  // times and reports itself
      c.body();
      continue;
    }
    c.body();  // warm-up
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < c.rounds; ++i) c.body();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double perRound = seconds / c.rounds;
    if (c.bytesPerRound)
      std::printf("%-50s %10.3f ms/round %10.1f MB/s\n", c.name.c_str(), perRound * 1e3,
                  c.bytesPerRound / perRound / 1e6);
    else
      std::printf("%-50s %10.3f ms/round\n", c.name.c_str(), perRound * 1e3);
  }
  return 0;
}

}  // namespace bench

#define BENCH_CONCAT2(a, b) a##b
#define BENCH_CONCAT(a, b) BENCH_CONCAT2(a, b)
// BENCHMARK_CASE("name", rounds, bytes per round) { body }
#define BENCHMARK_CASE(name, rounds, bytes)                                                  \
  static void BENCH_CONCAT(bench_body_, __LINE__)();                                         \
  static bench::Register BENCH_CONCAT(bench_reg_, __LINE__)(name, rounds, bytes,              \
                                                             BENCH_CONCAT(bench_body_, __LINE__)); \
  static void BENCH_CONCAT(bench_body_, __LINE__)()
