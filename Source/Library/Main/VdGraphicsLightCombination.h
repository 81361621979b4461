// Light-combination numbers by which the shader tables of both hardware back ends are indexed.
// Lights reach the back ends sorted by type, highest first, so the kinds of the six light slots
// (0 off, 1 point, 2 spot, 3 directional) always form a non-increasing sequence; each such
// sequence has a number in lexicographic order of its kinds.
#pragma once
#include <cstdint>

namespace VaDed {

constexpr int kLightCombinations6 = 84;  // six slots of kinds 0 to 3
constexpr int kLightCombinations3 = 20;  // three slots of kinds 0 to 3
constexpr int kLightClassCombinations3 = 10;  // three slots of classes 0 to 2

struct LightCombinationTables {
  // Numbers by the base-4 (base-3 for classes) reading of the sequence, first slot highest;
  // -1 for a sequence that rises somewhere.
  int8_t six[4096];
  int8_t three[64];
  int8_t classes[27];
  // The reverse lists: the kinds (or classes) of each number.
  uint8_t sixKinds[kLightCombinations6][6];
  uint8_t threeKinds[kLightCombinations3][3];
  uint8_t classKinds[kLightClassCombinations3][3];
};

// The tables, built at the first call.
const LightCombinationTables& Graphics_LightCombinationTables();
// The class of a light kind: 0 off, 1 point or spot, 2 directional.
int Graphics_LightClassOfKind(int kind);
// The numbers of a slot sequence, -1 when a kind is out of range or the sequence rises.
int Graphics_LightCombinationL6(const int kinds[6]);
int Graphics_LightCombinationL3(const int kinds[3]);
// Of the classes of the first three kinds.
int Graphics_LightCombinationC3(const int kinds[3]);

}  // namespace VaDed
