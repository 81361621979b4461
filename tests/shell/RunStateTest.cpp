#include "game/shell/RunState.h"

#include <gtest/gtest.h>

#include "game/data/GameState.h"

TEST(RunStateTest, OverwritingWithAFreshRecordClearsEveryRequest) {
  RunState state;
  state.RebuildPending = 1;
  state.MapChangeRequested = 1;
  state.TileSetRefreshRequested = 1;
  state.CharacterGraphicsReloadRequested = 1;
  state.FlipRequest = 1;
  state.InterpreterTexts[0] = "kept by the fresh record?";
  RunState fresh;
  fresh.GroupTexts[3] = "moved";
  RunState_Assign(state, fresh);
  EXPECT_EQ(state.RebuildPending, 0);
  EXPECT_EQ(state.MapChangeRequested, 0);
  EXPECT_EQ(state.TileSetRefreshRequested, 0);
  EXPECT_EQ(state.CharacterGraphicsReloadRequested, 0);
  EXPECT_EQ(state.FlipRequest, 0);
  EXPECT_EQ(state.InterpreterTexts[0], "");
  EXPECT_EQ(state.GroupTexts[3], "moved");
  EXPECT_EQ(state.TileDrawBounds[5], -99999);
  EXPECT_EQ(state.TransferValues[0], -1);
}

TEST(RunStateTest, AdoptingAFreshBundleEmptiesTheSaveCache) {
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
  EXPECT_TRUE(fresh.cache.empty()) << "the bundle passed in holds the emptied maps";
  AdoptGameState(cache);  // adopting the cache itself changes nothing
  EXPECT_TRUE(cache.cache.empty());
}
