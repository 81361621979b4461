#include "Bench.h"
#include "GameMemory.h"

// Runs every benchmark whose name holds the first argument (all when none is given).
int main(int argc, char** argv) {
  bench::HoldGameMemory();
  const int result = bench::RunAll(argc > 1 ? argv[1] : nullptr);
  bench::ReleaseGameMemory();
  return result;
}
