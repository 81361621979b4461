#include "Bench.h"

// Runs every benchmark whose name holds the first argument (all when none is given).
int main(int argc, char** argv) { return bench::RunAll(argc > 1 ? argv[1] : nullptr); }
