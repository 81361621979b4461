// The Direct3D 9 blend rows and the generated texture-stage programs, checked against programs
// written out by hand from the rules for a few variants, cases and flags.
#include <gtest/gtest.h>

#include <vector>

#include "VdD3D9Blend.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// coordinate index; alpha op, arg1, arg2; colour op, arg1, arg2
struct Stage {
  // Holds only the fields the hand-written programs below state; the record's resultTemp is left
  // out and is checked in EveryProgramIsWellFormed.
  int coord;
  // An argument the operation does not read stands as -1: SELECTARG1 leaves the second at -1,
  // SELECTARG2 the first.
  int aop, a1, a2, cop, c1, c2;
};

// Turns a table entry into a list that can be compared and printed. A program with a stage count
// of 0 gives an empty list.
std::vector<Stage> Stages(int index) {
  const D3D9StageProgram& p = Graphics_D3D9_StageProgramTable[index];
  std::vector<Stage> out;
  // The first record's texture field carries the program's stage count, so the unused records
  // behind it are not copied.
  for (int i = 0; i < p[0].texture; ++i) {
    const D3D9StageRecord& s = p[i];
    out.push_back({s.texCoordIndex, s.alphaOp, s.alphaArg1, s.alphaArg2, s.colorOp, s.colorArg1, s.colorArg2});
  }
  return out;
}

// The vector comparison inside EXPECT_EQ needs this operator.
bool operator==(const Stage& a, const Stage& b) {
  return a.coord == b.coord && a.aop == b.aop && a.a1 == b.a1 && a.a2 == b.a2 && a.cop == b.cop && a.c1 == b.c1 &&
         a.c2 == b.c2;
}
// Lets gtest print the stages of a mismatch readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const Stage& s) {
  return o << "(" << s.coord << "; " << s.aop << " " << s.a1 << "," << s.a2 << "; " << s.cop << " " << s.c1 << ","
           << s.c2 << ")";
}

// Operations and arguments by value: SELECTARG1 2, SELECTARG2 3, MODULATE 4, MODULATE4X 6, ADD 7,
// SUBTRACT 10, BLENDFACTORALPHA 14, BLENDCURRENTALPHA 16; DIFFUSE 0, CURRENT 1, TEXTURE 2,
// TFACTOR 3, SPECULAR 4, complement 0x10, alpha replicate 0x20.
TEST(D3D9StagePrograms, ProgramsFollowTheRulesForTheirVariantCaseAndFlags) {
  struct Case {
    const char* what;
    // programCase is 0 without a blend graph, otherwise the blend kind plus one: kind 2 is case 3.
    int variant, programCase, colour, alpha, h;
    // Modifiers are added to the argument, so 0x12 is the complement of TEXTURE (0x10 + 2) and
    // 0x20 the replicated alpha of DIFFUSE. The first row reads: coordinates 0, alpha from DIFFUSE
    // by SELECTARG2, colour from TEXTURE by SELECTARG1.
    std::vector<Stage> stages;
  } cases[] = {
      {"plain texture, no alpha", 0, 0, 0, 0, 0, {{0, 3, -1, 0, 2, 2, -1}}},
      {"texture alpha blended, vertex colour", 0, 0, 1, 1, 1, {{0, 4, 2, 0, 4, 2, 0}}},
      {"variant 1 adds the factor blend", 1, 0, 0, 0, 2, {{0, 2, 2, -1, 2, 2, -1}, {1, 2, 1, -1, 16, 1, 3}}},
      {"variant 4 premultiplies with colour and alpha",
       4,
       0,
       1,
       1,
       0,
       {{0, 3, -1, 0, 4, 2, 0}, {0, 2, 1, -1, 4, 1, 0x20}}},
      {"variant 5 inverts with diffuse alpha", 5, 0, 0, 1, 1, {{0, 4, 2, 0, 4, 0x12, 0x20}}},
      {"blend kind 0, variant 0, no vertex stage", 0, 1, 0, 0, 0, {{0, 2, 2, -1, 2, 2, -1}, {1, 14, 1, 2, 14, 1, 2}}},
      {"blend kind 0, variant 2",
       2,
       1,
       0,
       0,
       1,
       {{0, 2, 2, -1, 2, 2, -1}, {1, 14, 1, 2, 14, 1, 2}, {0, 4, 1, 0, 4, 0x11, 0}}},
      {"blend kind 0, variant 6 with alpha: six stages",
       6,
       1,
       0,
       1,
       0,
       {{1, 2, 2, -1, 2, 2, -1},
        {0, 10, 1, 2, 10, 1, 2},
        {0, 4, 1, 3, 4, 1, 3},
        {0, 7, 1, 2, 7, 1, 2},
        {0, 4, 1, 0, 6, 1, 0},
        {0, 2, 1, -1, 4, 1, 0x20}}},
      {"blend kind 1, variant 0, h 0, plain", 0, 2, 0, 0, 0, {{0, 7, 2, 3, 3, -1, 0}, {1, 4, 1, 0, 2, 2, -1}}},
      {"blend kind 1, variant 4, h 1, alpha",
       4,
       2,
       0,
       1,
       1,
       {{0, 7, 2, 3, 3, -1, 0}, {1, 4, 4, 1, 2, 1, -1}, {1, 4, 2, 1, 4, 2, 0x20}, {0, 4, 0, 1, 2, 1, -1}}},
      {"blend kind 1, variant 6, h 2, alpha",
       6,
       2,
       1,
       1,
       2,
       {{0, 7, 2, 3, 3, -1, 0}, {1, 4, 2, 1, 6, 2, 0}, {1, 4, 0, 1, 4, 1, 0x20}}},
      {"blend kind 2, variant 4, alpha",
       4,
       3,
       0,
       1,
       0,
       {{1, 2, 2, -1, 4, 2, 0x20}, {0, 4, 1, 2, 2, 1, -1}, {0, 4, 1, 0, 4, 1, 0}}},
      {"blend kind 2, variant 3, no flags", 3, 3, 0, 0, 2, {{0, 2, 2, -1, 2, 2, -1}, {1, 4, 1, 2, 6, 1, 0}}},
      {"blend kind 2, variant 5, alpha: then P",
       5,
       3,
       0,
       1,
       0,
       {{0, 2, 2, -1, 2, 2, -1}, {1, 4, 1, 2, 2, 1, -1}, {0, 4, 1, 0, 4, 0x11, 0}, {0, 2, 1, -1, 4, 1, 0x20}}},
  };
  for (const Case& c : cases) {
    const int index = D3D9StageProgramIndex(c.variant, c.programCase, c.colour, c.alpha, c.h);
    // The lists must agree in length as well as in content, so a stage too many or too few also
    // fails.
    EXPECT_EQ(Stages(index), c.stages) << c.what;
  }
}

// Checks the layout of the whole table, which Stages relies on when it trusts the count in the
// first record.
TEST(D3D9StagePrograms, EveryProgramIsWellFormed) {
  for (int i = 0; i < kD3D9StageProgramCount; ++i) {
    const D3D9StageProgram& p = Graphics_D3D9_StageProgramTable[i];
    const int count = static_cast<int>(p[0].texture);
    // Each variant spans 48 entries, four cases of twelve. Entry 60 is variant 1 (60 / 48) and
    // case 1 (60 / 12 = 5, 5 % 4).
    const int variant = i / 48;
    const int programCase = i / 12 % 4;
    // Variant 1 has programs for case 0 only: entries 48 to 59 need at least one stage, entries 60
    // to 95 have none.
    ASSERT_GE(count, variant == 1 && programCase != 0 ? 0 : 1) << i;
    if (variant == 1 && programCase != 0) EXPECT_EQ(count, 0) << i;
    ASSERT_LE(count, 6) << i;
    for (int s = 0; s < kD3D9StageCount; ++s) {
      // Only the first record may carry the count.
      if (s > 0) EXPECT_EQ(p[s].texture, 0) << i;
      if (s < count) {
        EXPECT_EQ(p[s].resultTemp, 0) << i;
        // Operation 1 is D3DTOP_DISABLE, which ends the stage cascade; inside a program it would
        // cut off that stage and those after it.
        EXPECT_NE(p[s].colorOp, 1) << i;
      } else {
        // Records past the count hold -1 for coordinates and resultTemp and disable both
        // operations. In an empty program this includes the first record.
        EXPECT_EQ(p[s].texCoordIndex, -1) << i;
        EXPECT_EQ(p[s].resultTemp, -1) << i;
        EXPECT_EQ(p[s].alphaOp, 1) << i;
        EXPECT_EQ(p[s].colorOp, 1) << i;
      }
    }
  }
}

TEST(D3D9BlendRows, RowsThatLeaveFactorsSwitchBlendingOff) {
  for (int mode : {0, 6, 7}) {
    const D3D9BlendRow& r = Graphics_D3D9_BlendModeTable[mode];
    // -1 stands where the row names no source factor, which goes together with blending switched
    // off.
    EXPECT_EQ(r.srcBlend, -1) << mode;
    EXPECT_EQ(r.blendEnable, 0) << mode;
  }
  // D3DBLENDOP_REVSUBTRACT takes the source from the destination.
  EXPECT_EQ(Graphics_D3D9_BlendModeTable[16].blendOp, 3) << "reverse subtraction";
  EXPECT_EQ(Graphics_D3D9_BlendModeTable[3].srcBlend, 10) << "inverse destination colour";
  EXPECT_EQ(Graphics_D3D9_CustomBlendCodeMap[6], 9);
}

}  // namespace
