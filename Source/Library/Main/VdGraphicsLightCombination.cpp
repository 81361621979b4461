// Light-combination numbers shared by both hardware back ends.
#include "VdGraphicsLightCombination.h"

#include <mutex>

namespace VaDed {

namespace {

// Turns the kinds of the light slots into small table numbers. A slot sequence is read as the
// digits of one number, first slot highest, and that reading indexes a table that Number has
// filled. Build fills the three tables under TablesBuilt, so callers on several threads get one
// finished set. Kinds out of range are turned away before the index is made, while a rising
// sequence finds its -1 in the table.
LightCombinationTables Tables;
std::once_flag TablesBuilt;

// Numbers every non-increasing sequence of `length` digits of base `base` in lexicographic order:
// counting the readings upwards with the first digit highest visits them in that order.
template <int Count>
void Number(int length, int base, int8_t* numbers, uint8_t (*digits)[Count]) {
  int total = 1;
  for (int i = 0; i < length; ++i) total *= base;
  int next = 0;
  // With length 3 and base 4, reading 0 (0,0,0) gets number 0, readings 1 to 15 rise somewhere and
  // get -1, 16 (1,0,0) gets 1, 20 (1,1,0) gets 2 and 21 (1,1,1) gets 3.
  for (int reading = 0; reading < total; ++reading) {
    int d[6] = {};
    for (int i = length - 1, r = reading; i >= 0; --i, r /= base) d[i] = r % base;
    bool falling = true;
    for (int i = 1; i < length; ++i) falling = falling && d[i] <= d[i - 1];
    numbers[reading] = static_cast<int8_t>(falling ? next : -1);
    if (!falling) continue;
    for (int i = 0; i < length; ++i) digits[next][i] = static_cast<uint8_t>(d[i]);
    ++next;
  }
}

void Build() {
  Number(6, 4, Tables.six, Tables.sixKinds);
  Number(3, 4, Tables.three, Tables.threeKinds);
  Number(3, 3, Tables.classes, Tables.classKinds);
}

int Reading(const int* digits, int length, int base) {
  int reading = 0;
  for (int i = 0; i < length; ++i) {
    if (digits[i] < 0 || digits[i] >= base) return -1;
    reading = reading * base + digits[i];
  }
  return reading;
}

}  // namespace

const LightCombinationTables& Graphics_LightCombinationTables() {
  std::call_once(TablesBuilt, Build);
  return Tables;
}

int Graphics_LightClassOfKind(int kind) { return kind == 3 ? 2 : (kind == 1 || kind == 2) ? 1 : 0; }

int Graphics_LightCombinationL6(const int kinds[6]) {
  const int reading = Reading(kinds, 6, 4);
  return reading < 0 ? -1 : Graphics_LightCombinationTables().six[reading];
}

int Graphics_LightCombinationL3(const int kinds[3]) {
  const int reading = Reading(kinds, 3, 4);
  return reading < 0 ? -1 : Graphics_LightCombinationTables().three[reading];
}

int Graphics_LightCombinationC3(const int kinds[3]) {
  // The check has to come before the classes are taken: Graphics_LightClassOfKind gives class 0
  // for a kind out of range. After it the classes are 0 to 2, so Reading cannot answer -1 as an
  // index.
  for (int i = 0; i < 3; ++i)
    if (kinds[i] < 0 || kinds[i] > 3) return -1;
  const int classes[3] = {Graphics_LightClassOfKind(kinds[0]), Graphics_LightClassOfKind(kinds[1]),
                          Graphics_LightClassOfKind(kinds[2])};
  return Graphics_LightCombinationTables().classes[Reading(classes, 3, 3)];
}

}  // namespace VaDed
