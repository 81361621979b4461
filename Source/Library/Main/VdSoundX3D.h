// The X3DAudio records as the platform lays them out (packed to single bytes), for the emitter
// that a 3-D buffer of the XAudio2 output carries and the listener of the output.
#pragma once
#include <cstdint>

namespace VaDed {

#pragma pack(push, 1)
struct X3DVector {
  float x, y, z;
};
struct X3DCone {
  float InnerAngle, OuterAngle, InnerVolume, OuterVolume, InnerLowPass, OuterLowPass, InnerReverb, OuterReverb;
};
struct X3DCurvePoint {
  float Distance, Setting;
};
struct X3DCurve {
  const X3DCurvePoint* Points;
  uint32_t PointCount;
};
struct X3DListener {
  X3DVector Front, Top, Position, Velocity;
  const X3DCone* Cone;
};
struct X3DEmitter {
  const X3DCone* Cone;
  X3DVector Front, Top, Position, Velocity;
  float InnerRadius, InnerRadiusAngle;
  uint32_t ChannelCount;
  float ChannelRadius;
  float* ChannelAzimuths;
  const X3DCurve *VolumeCurve, *LowFrequencyCurve, *LowPassDirectCurve, *LowPassReverbCurve, *ReverbCurve;
  float CurveDistanceScaler, DopplerScaler;
};
struct X3DDspSettings {
  float* MatrixCoefficients;
  float* DelayTimes;
  uint32_t SourceChannels, DestinationChannels;
  float LowPassDirect, LowPassReverb, ReverbLevel, DopplerFactor, EmitterToListenerAngle, EmitterToListenerDistance,
      EmitterVelocity, ListenerVelocity;
};
#pragma pack(pop)

}  // namespace VaDed
