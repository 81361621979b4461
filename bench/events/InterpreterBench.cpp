// Commands per second of the event interpreter on loops of variable operations and conditions,
// run plain and precompiled. The MB/s column reads as millions of commands per second, counted
// as the interpreter dispatched them: a precompiled form that does a pass's work in fewer
// commands shows fewer, and the ms/round column compares the two for the same work.
#include <cstdio>
#include <vector>

#include "Bench.h"
#include "game/data/CommonEvent.h"
#include "game/data/Database.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/events/CommonEventPrecompiler.h"
#include "game/events/EventInterpreter.h"
#include "game/shell/RunState.h"
#include "tests/data/DataFixtures.h"

namespace {

using fixture::Command;

// Each round stays within one frame's 5,000,000 commands.
constexpr int32_t Iterations = 500000;

int32_t Normal(int32_t n) { return 2000000 + n; }
Command Variable(int32_t target, int32_t o1, int32_t o2, int32_t assign, int32_t right, uint8_t indent) {
  return Command({121, target, o1, o2, assign << 8 | right << 12}, indent);
}

// Four additions a pass: five commands with the loop end.
std::vector<Command> AddLoop() {
  return {Command({179, Iterations}, 0), Variable(Normal(1), 1, 0, 1, 0, 1), Variable(Normal(2), Normal(1), 0, 1, 0, 1),
          Variable(Normal(3), Normal(2), 3, 0, 2, 1), Variable(Normal(4), Normal(3), Normal(1), 0, 1, 1),
          Command({498}, 0)};
}

// Arithmetic and a two-way branch: nine plain commands a pass whichever way it goes.
std::vector<Command> BranchLoop() {
  return {Command({179, Iterations}, 0),
          Variable(Normal(1), 1, 0, 1, 0, 1),
          Variable(Normal(2), Normal(1), 3, 1, 2, 1),
          Variable(Normal(3), Normal(2), 7, 0, 4, 1),
          Command({111, 1, Normal(3), 3, 4}, 1),
          Command({401, 1}, 1),
          Variable(Normal(4), Normal(4), Normal(3), 0, 0, 2),
          Command({420, 0}, 1),
          Variable(Normal(5), Normal(5), Normal(3), 0, 0, 2),
          Command({499}, 1),
          Command({498}, 0)};
}

struct Programs {
  std::vector<EventCommand> plainAdds, plainBranches;
  RunState run;
};

// The common events as loaded: 0 the additions, 1 the branches, precompiled; plain copies kept aside.
Programs& Setup() {
  static Programs* programs = [] {
    auto* p = new Programs;
    p->run.Scene = 1;
    LinkShellValues({&p->run, nullptr, nullptr, nullptr, nullptr});
    SystemDB = Database(SystemDatabaseKind);
    for (int type = 0; type <= 23; ++type) {
      SystemDB.types.emplace_back();
      SystemDB.types.back().valueCodes = {1000};
      SystemDB.types.back().entries.assign(type == 14 ? 100 : 0, DatabaseEntry{{0}, {}});
    }
    SystemDB.schemas.resize(SystemDB.types.size());
    fixture::CommonEventFile file;
    for (const auto& program : {AddLoop(), BranchLoop()}) {
      fixture::CommonEventRecord record;
      record.commands = fixture::CommandList(program);
      file.events.push_back(record);
    }
    DataReadBuffer buffer;
    buffer.Assign(fixture::BuildCommonEventFile(file));
    ParseCommonEventFile(CommonEventList, buffer, "CommonEvent.dat");
    LiveVariableStore().Reset();
    p->plainAdds = CommonEventList[0].commands;
    p->plainBranches = CommonEventList[1].commands;
    PrecompileCommonEvents();
    return p;
  }();
  return *programs;
}

void RunOnce(const std::vector<EventCommand>& list, int32_t commonEvent) {
  EventInterpreter interpreter;
  interpreter.Start(&list, 0, -1, commonEvent);
  FrameCommandCount = 0;
  interpreter.Run();
  bench::Count(static_cast<uint64_t>(FrameCommandCount));
  bench::Keep(LiveVariableStore().numberSets[0][4]);
  if (interpreter.commandList) std::printf("the loop did not end within the frame\n");
}

}  // namespace

BENCHMARK_CASE("events: four additions a pass, plain", 10, uint64_t{5} * Iterations) {
  RunOnce(Setup().plainAdds, 0);
}

BENCHMARK_CASE("events: four additions a pass, precompiled", 10, uint64_t{5} * Iterations) {
  RunOnce(CommonEventList[(Setup(), 0)].commands, 0);
}

BENCHMARK_CASE("events: arithmetic and a branch, plain", 10, uint64_t{9} * Iterations) {
  RunOnce(Setup().plainBranches, 1);
}

BENCHMARK_CASE("events: arithmetic and a branch, precompiled", 10, uint64_t{9} * Iterations) {
  RunOnce(CommonEventList[(Setup(), 1)].commands, 1);
}
