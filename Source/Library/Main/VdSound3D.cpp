// 3-D buffers: a position, velocity and audible radius per buffer. With the software mixer or
// DirectSound the library itself turns the placement into a distance fade, a cone factor and a
// pan; the XAudio2 output hands it to X3DAudio.
#include <cmath>
#include <cstring>

#include "VdMatrix.h"
#include "VdSound.h"

namespace VaDed {

namespace {

constexpr float kDefaultRadius = 14.0f;
constexpr float kDefaultInnerRadius = 2.0f;
// A step below this size is dropped without being stored, so later steps are measured from the
// last stored value and slow drift still registers once it adds up to 0.001.
constexpr float kMovedEpsilon = 0.001f;

// Each axis is tested by itself: a move of 0.0009 on all three counts as no move.
bool Moved(const float* stored, const float* v) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(stored[i] - v[i]) >= kMovedEpsilon) return true;
  return false;
}

// A record that is not valid yet is only stored into; a playing one follows at once.
int Changed(SoundBufferRecord* r) {
  // The mark stays set for a stopped or not yet valid buffer, so a later unforced Refresh3DBuffer
  // still passes the change on.
  r->Params3DDirty = 1;
  if (r->Valid && IsBufferPlaying(r) == 1) return Refresh3DBuffer(r, 0);
  return 0;
}

int SetVector(SoundBufferRecord* r, float* stored, const float* v) {
  if (!r->Is3D) return -1;
  if (!Moved(stored, v)) return 0;
  std::memcpy(stored, v, 3 * sizeof(float));
  Platform_Copy3DToEmitter(r);
  return Changed(r);
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// CreateBuffer calls this while the record is still not valid, and undoes the creation when the
// result is negative.
int Setup3DBuffer(SoundBufferRecord* r) {
  const float front[3] = {0, 0, 1}, top[3] = {0, 1, 0}, cone[4] = {0, 0, 0, 1.0f};
  std::memset(r->Position3D, 0, sizeof r->Position3D);
  std::memset(r->Velocity3D, 0, sizeof r->Velocity3D);
  std::memcpy(r->Front3D, front, sizeof front);
  std::memcpy(r->Top3D, top, sizeof top);
  std::memcpy(r->Cone3D, cone, sizeof cone);
  r->Radius3D = kDefaultRadius;
  r->InnerRadius3D = kDefaultInnerRadius;
  r->Volume3D = 1.0f;
  r->Pan3D = 0.0f;
  // Starting dirty makes the first unforced refresh go through even if nothing has been moved
  // since.
  r->Params3DDirty = 1;
  return Platform_Setup3D(r);
}

int Set3DBufferPosition(SoundBufferRecord* r, const float* v) { return SetVector(r, r->Position3D, v); }

int Set3DBufferVelocity(SoundBufferRecord* r, const float* v) { return SetVector(r, r->Velocity3D, v); }

int Set3DBufferRadius(SoundBufferRecord* r, float radius) {
  if (!r->Is3D) return -1;
  if (std::fabs(r->Radius3D - radius) < kMovedEpsilon) return 0;
  r->Radius3D = radius;
  Platform_Copy3DToEmitter(r);
  return Changed(r);
}

// Leaves its result in Volume3D and Pan3D, which Level3D reads, so it has to run before the volume
// is applied for a new placement to be heard.
void Refresh3DSoftware(SoundBufferRecord* r) {
  const SoundModuleState& m = SoundModule;
  const float d[3] = {r->Position3D[0] - m.ListenerPosition[0], r->Position3D[1] - m.ListenerPosition[1],
                      r->Position3D[2] - m.ListenerPosition[2]};
  float distance = VectorLengthF(VectorF{d[0], d[1], d[2]});
  // A buffer at the listener has no direction: the floor keeps the division finite.
  if (distance < 1e-13f) distance = 1e-13f;
  // Linear fade: with a radius of 14, a distance of 7 gives 0.5, and 14 or more gives 0.
  const float fade = distance > r->Radius3D ? 0.0f : 1.0f - distance / r->Radius3D;
  const float n[3] = {d[0] / distance, d[1] / distance, d[2] / distance};
  float cosine = Dot(n, m.ListenerFront);
  // Rounding can push the product of two unit vectors just past 1, where acos would return NaN.
  cosine = cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine;
  // Doubled because the cone angles are full openings: a buffer 45 degrees off the listener's
  // front is compared as 90.
  const float angle = 2.0f * std::acos(cosine);
  const float innerAngle = m.ListenerCone[0], outerAngle = m.ListenerCone[1];
  const float innerVolume = m.ListenerCone[2], outerVolume = m.ListenerCone[3];
  float cone;
  // Between the two angles the volume is interpolated. Cones whose outer angle is not larger than
  // the inner one are caught before that, which keeps the divisor above zero.
  if (angle < innerAngle) cone = innerVolume;
  else if (angle > outerAngle || outerAngle <= innerAngle) cone = outerVolume;
  else cone = innerVolume + (outerVolume - innerVolume) * (angle - innerAngle) / (outerAngle - innerAngle);
  r->Volume3D = cone * fade;
  const float side = Dot(n, m.ListenerRight);
  // The cap leaves the quieter side a share of the sound even when the buffer is directly beside
  // the listener.
  const float magnitude = std::fabs(side) < 0.8f ? std::fabs(side) : 0.8f;
  r->Pan3D = side < 0 ? -magnitude : side > 0 ? magnitude : 0.0f;
}

// Gives hundredths of a decibel from -10000 to 0. With VolumeDb 0, no pan and Volume3D 0.5, the
// result is -602.
int Level3D(const SoundBufferRecord* r) {
  float level = std::pow(10.0f, r->VolumeDb[0] / 2000.0f);
  if (r->Pan3D < 0) level *= 1.0f + r->Pan3D;
  const float x = level * r->Volume3D;
  // Zero has no logarithm, so silence takes the lowest float, which the range test below turns
  // into -10000 before the conversion to int.
  const float db = x > 0 ? 20.0f * std::log10(x) : -3.4028235e38f;
  const float hundredths = db * 100.0f;
  if (hundredths <= -10000.0f) return -10000;
  if (hundredths >= 0.0f) return 0;
  return static_cast<int>(hundredths);
}

// Steps the reverb tails of the listed handles and drops a handle once none of its buffers has
// work left. With software mixing no tail is stepped, so the list is simply emptied.
int ProcessCyclingSoundBuffers() {
  if (!IsSoundOutputOpen() || !SoundModule.Initialised) return -1;
  SoundModuleState& m = SoundModule;
  SoundLockGuard guard(&m.SoundCycleListLock);
  HandleListNode* node = m.SoundCycleListHead.next;
  while (node && node != &m.SoundCycleListTail) {
    auto* h = static_cast<SoundHandleRecord*>(node->entry);
    bool moreWork = false;
    if (!SoundOutput.SoftwareMixing) {
      // Every buffer takes its step, so each tail runs out on its own clock.
      for (int i = 0; i < h->BufferCount; ++i)
        if (h->Buffers[i].Valid && StepReverbTail(&h->Buffers[i]) == 0) moreWork = true;
    }
    if (h->BufferCount == 0 || !moreWork) {
      HandleListUnlink(node);
      h->InCycleList = 0;
      // The walk starts again from the head, since the node just unlinked is no longer a place to
      // continue from.
      node = m.SoundCycleListHead.next;
      continue;
    }
    node = node->next;
  }
  return 0;
}

// Force skips only the dirty test; a buffer that is not 3-D or not valid is refused either way.
int Refresh3DBuffer(SoundBufferRecord* r, int force) {
  if (!r->Is3D || !r->Valid) return -1;
  if (!force && !r->Params3DDirty) return 0;
  // The mark is cleared only after success, so a failed refresh is tried again on the next call.
  if (Platform_Refresh3D(r) < 0) return -1;
  r->Params3DDirty = 0;
  return 0;
}

}  // namespace VaDed
