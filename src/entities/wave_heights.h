// The height of the water's waves over the running grid at one time: the offset of a point, and
// its two factors along x and along z, so that a grid of points takes the sines of each of its
// columns and rows once and gives each point the offset EntityServices::GetWaveHeight gives it.
#pragma once

#include "world/ground_services.h"

namespace kvz {

class WaveHeights {
 public:
  // The running grid's wave parameters at game time t; without a running grid, no waves.
  explicit WaveHeights(float t);

  // The terms of the two waves along one axis.
  struct Factors {
    float first = 0.0f;
    float second = 0.0f;
  };
  // Along x the amplitudes are taken in: A0 S(k0 x + w0 t) and A1 S(k1 x + w1 t).
  Factors AlongX(float x) const;
  // Along z: S(k0 z + w0 t) and S(k1 z + w1 t).
  Factors AlongZ(float z) const;
  // The offset of the point with those factors: A0 S(..x..) S(..z..) + A1 S(..x..) S(..z..).
  static float Combine(const Factors& x, const Factors& z) { return x.first * z.first + x.second * z.second; }
  float At(float x, float z) const { return Combine(AlongX(x), AlongZ(z)); }

 private:
  WaveParams params_;
  float phase_[2] = {0.0f, 0.0f};  // w0 t and w1 t
  const float* sines_;
};

}  // namespace kvz
