// The renderer's lookup tables, indexed by drawing and game code instead of calling the runtime's
// trigonometry: a sine table over one turn, a square-root table and the distance-fog table.
#pragma once

#include <cstdint>

namespace kvz {

constexpr int kSinTableSize = 1024;   // index i stands for the angle i x 2 pi / 1024
constexpr int kSqrtTableSize = 1025;  // squared values 0 .. 490000 in steps of 478.515625
constexpr int kFogTableSize = 256;    // fog factor by distance x 256 / fog end
constexpr float kSqrtTableStep = 478.515625f;
// Sine-table steps per radian (1024 / 2 pi).
constexpr float kSinIndexPerRadian = 162.97466f;

struct CrLookupTables {
  float sinTable[kSinTableSize];
  float sqrtTable[kSqrtTableSize];
  uint8_t fogTable[kFogTableSize];
};

// The program-wide tables. The sine and square-root tables are filled on first use; the fog
// table is zero until crInitFogTable fills it.
CrLookupTables& LookupTables();
// Refills the sine and square-root tables and zeroes the fog table (tests).
void ResetLookupTables();

// Entry i = sin(a_i), a_0 = 0, a_(i+1) = a_i + 2 pi / 1024 accumulated in 32-bit floats (the
// last bits follow that accumulation, not sin(2 pi i / 1024)).
void crInitSinTable();
// Entry i = sqrt(s_i), s_0 = 0, s_(i+1) = s_i + 478.515625 accumulated in 32-bit floats.
void crInitSqrtTable();
// Entry i = truncation of 255 x (1 - (i / 256) ^ power); the game tick refills it every frame.
void crInitFogTable(float power);

// trunc(angle x 1024 / 2 pi), the index the drawing code looks angles up with (callers mask it
// with 1023). Angles so large that the index leaves the int range give 0.
inline int SinTableIndex(float radians) {
  const float f = radians * kSinIndexPerRadian;
  if (!(f > -2147483520.0f && f < 2147483520.0f)) return 0;
  return static_cast<int>(f);
}
// The table's sine and cosine (index + 256) at any index, wrapped to one turn.
inline float TableSin(const CrLookupTables& t, int index) { return t.sinTable[index & (kSinTableSize - 1)]; }
inline float TableCos(const CrLookupTables& t, int index) {
  return t.sinTable[(index + kSinTableSize / 4) & (kSinTableSize - 1)];
}

}  // namespace kvz
