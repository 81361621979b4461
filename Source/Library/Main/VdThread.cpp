// The portable part of the thread module: seeding the library's Mersenne Twister.
#include "VdThread.h"

namespace VaDed {

MersenneTwisterState MersenneTwister;

namespace {

constexpr int kStateWords = 624;
constexpr int kShift = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

// Joins the top bit of one word to the low 31 bits of the next; the matrix is applied when the
// joined value is odd.
uint32_t TwistWord(uint32_t current, uint32_t next, uint32_t distant) {
  const uint32_t y = (current & kUpperMask) | (next & kLowerMask);
  return distant ^ (y >> 1) ^ ((y & 1) ? kMatrix : 0);
}

uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

}  // namespace

int SeedMersenneTwister(uint32_t seed) {
  MersenneTwisterState& mt = MersenneTwister;
  uint32_t x = seed;
  for (int i = 0; i < kStateWords; ++i) {
    // Each word takes its high half from x and its low half from the high half of the following
    // step, x * 69069 + 1.
    mt.state[i] = (x & 0xFFFF0000u) | ((x * 69069u + 1u) >> 16);
    // This is two of those steps in one, modulo 2^32: 69069 squared gives 475559465, and 69069 + 1
    // gives 69070.
    x = x * 475559465u + 69070u;
  }
  mt.readPosition = 0;
  mt.seeded = 1;

  int k = 0;
  for (; k < kStateWords - kShift; ++k) mt.state[k] = TwistWord(mt.state[k], mt.state[k + 1], mt.state[k + kShift]);
  for (; k < kStateWords - 1; ++k) {
    // The distant index wraps: k = 227 reads word 0, already twisted in this pass, so the loops
    // must run upwards.
    mt.state[k] = TwistWord(mt.state[k], mt.state[k + 1], mt.state[k + kShift - kStateWords]);
  }
  mt.state[kStateWords - 1] = TwistWord(mt.state[kStateWords - 1], mt.state[0], mt.state[kShift - 1]);

  for (int i = 0; i < kStateWords; ++i) mt.output[i] = Temper(mt.state[i]);
  return 0;
}

}  // namespace VaDed
