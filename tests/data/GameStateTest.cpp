/*
 * Checks what copying, moving and destroying do to a GameState. Fill puts something into its map,
 * system, player, picture, database and key parts; the tests then copy, move or destroy the state
 * and look at both sides. After a copy or a move, the owner pointer in the variables must point
 * into its own state.
 */
#include <gtest/gtest.h>

#include "VariableTestSupport.h"
#include "game/data/GameState.h"

namespace VD_UNITY_ID {

using GameStateTest = VariableTest;

// A state whose every member holds something a copy, move or destroy must carry or drop.
void Fill(GameState& state) {
  state.map.data.events.resize(2);
  // Index 0 is used without a resize, so a new state must already have saved texts and followers.
  state.system.savedTextList[0] = "saved text";
  state.player.followers[0].graphicName = "follower.png";
  state.pictures.records.push_back({1, 2, 3});
  state.variantDb.types.resize(3);
  state.keyInput.counts = {4, 5};
}

TEST_F(GameStateTest, ACopyIsDeepAndAMoveCopiesOnlyTheSystemState) {
  GameState source;
  Fill(source);
  GameState copy;
  GameState_Copy(copy, source);
  // The copy is changed afterwards; storage shared with source would show up there.
  copy.map.data.events.clear();
  copy.system.savedTextList[0] = "changed";
  copy.variantDb.types.clear();
  EXPECT_EQ(source.map.data.events.size(), 2u);
  EXPECT_EQ(source.system.savedTextList[0], "saved text");
  EXPECT_EQ(source.variantDb.types.size(), 3u);
  // A plain member-wise copy would leave this pointer on source.system, and it would dangle once
  // source is gone.
  EXPECT_EQ(copy.variables.owner, &copy.system);

  GameState target;
  GameState_MoveAssign(target, source);
  EXPECT_EQ(target.map.data.events.size(), 2u);
  EXPECT_EQ(target.player.followers[0].graphicName, "follower.png");
  EXPECT_EQ(target.pictures.records.size(), 1u);
  EXPECT_EQ(target.variantDb.types.size(), 3u);
  EXPECT_EQ(target.keyInput.counts, (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(target.system.savedTextList[0], "saved text");
  EXPECT_TRUE(source.map.data.events.empty());
  EXPECT_TRUE(source.pictures.records.empty());
  EXPECT_TRUE(source.variantDb.types.empty());
  EXPECT_TRUE(source.keyInput.counts.empty());
  EXPECT_EQ(source.system.savedTextList[0], "saved text") << "the system state is copied, not moved";
  EXPECT_EQ(target.variables.owner, &target.system);
  EXPECT_EQ(source.variables.owner, &source.system);
}

TEST_F(GameStateTest, DestroyingAStateOrABundleLeavesNothingBehind) {
  GameState state;
  Fill(state);
  GameState_Destroy(state);
  EXPECT_TRUE(state.keyInput.counts.empty());
  EXPECT_TRUE(state.variantDb.types.empty());
  EXPECT_TRUE(state.pictures.records.empty());
  // A new state has followers and saved texts, so destroying does more than go back to the
  // defaults: it leaves these lists without entries.
  EXPECT_TRUE(state.player.followers.empty());
  EXPECT_TRUE(state.system.savedTextList.empty());
  EXPECT_TRUE(state.map.data.events.empty());

  GameStateBundle bundle;
  Fill(bundle.Entry("Save/SaveData01.sav"));
  bundle.knownValid["Save/SaveData01.sav"] = true;
  bundle.knownMissing["Save/SaveData02.sav"] = true;
  bundle.currentPath = "Save/SaveData01.sav";
  GameStateBundle_Destroy(bundle);
  EXPECT_TRUE(bundle.cache.empty());
  EXPECT_TRUE(bundle.knownValid.empty());
  EXPECT_TRUE(bundle.knownMissing.empty());
  EXPECT_TRUE(bundle.currentPath.empty());
}

}  // namespace
