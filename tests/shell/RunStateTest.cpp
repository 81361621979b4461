/*
 * Checks with GoogleTest that overwriting live game state with a freshly built record leaves
 * nothing of the old game behind. One test dirties a local run state and assigns a fresh one over
 * it; the other fills the shared save cache and has it adopt an empty bundle.
 */
#include "game/shell/RunState.h"

#include <gtest/gtest.h>

#include <array>

#include "game/data/GameState.h"

TEST(RunStateTest, OverwritingWithAFreshRecordClearsEveryRequest) {
  RunState state;
  state.RebuildPending = 1;
  state.MapChangeRequested = 1;
  state.TileSetRefreshRequested = 1;
  state.CharacterGraphicsReloadRequested = 1;
  state.FlipRequest = 1;
  state.InterpreterTexts[0] = "kept by the fresh record?";
  state.Windows.messageOwnerKind = 1;
  // Both reserved fields start at 99, so 0 here would show up if the assignment skipped them.
  state.Windows.messageReserved = state.Windows.choiceReserved = 0;
  state.Windows.choiceCancelValue = state.Windows.choiceIndent = 3;
  RunState fresh;
  // A value no fresh record has, proving that the source's contents arrive and the target isn't
  // merely reset.
  fresh.GroupTexts[3] = "moved";
  RunState_Assign(state, fresh);
  EXPECT_EQ(state.RebuildPending, 0);
  EXPECT_EQ(state.MapChangeRequested, 0);
  EXPECT_EQ(state.TileSetRefreshRequested, 0);
  EXPECT_EQ(state.CharacterGraphicsReloadRequested, 0);
  EXPECT_EQ(state.FlipRequest, 0);
  EXPECT_EQ(state.InterpreterTexts[0], "");
  EXPECT_EQ(state.GroupTexts[3], "moved");
  // These starts aren't zero, so zero-filling the record would fail here.
  EXPECT_EQ(state.TileDrawBounds[5], -99999);
  EXPECT_EQ(state.TransferValues[0], -1);
  // The message and choice values go back to their starts: -1, 99, 0, 0, 0, then -1, -1, 99, 0, 0.
  const MessageHandOver& w = state.Windows;
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array{w.messageOwnerKind, w.messageReserved, w.choiceCount}), (std::array{-1, 99, 0}));
  EXPECT_EQ((std::array{w.choiceCancelValue, w.choiceIndent, w.choiceReserved, w.choiceExitFlags}), (std::array{-1, -1, 99, 0}));
}

TEST(RunStateTest, AdoptingAFreshBundleEmptiesTheSaveCache) {
  // Bound by reference, so the checks below see what adoption does to the shared cache.
  GameStateBundle& cache = SaveCache();
  cache.Entry("a.sav");
  cache.knownValid["a.sav"] = true;
  cache.knownMissing["b.sav"] = true;
  cache.currentPath = "a.sav";
  GameStateBundle fresh;
  AdoptGameState(fresh);
  EXPECT_TRUE(cache.cache.empty());
  EXPECT_TRUE(cache.knownValid.empty());
  EXPECT_TRUE(cache.knownMissing.empty());
  EXPECT_EQ(cache.currentPath, "");
  // A plain swap would leave the cache's old entries here.
  EXPECT_TRUE(fresh.cache.empty()) << "the bundle passed in holds the emptied maps";
  AdoptGameState(cache);  // adopting the cache itself changes nothing
  EXPECT_TRUE(cache.cache.empty());
}
