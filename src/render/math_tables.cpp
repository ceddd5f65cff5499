// Filling of the renderer's sine, square-root and fog tables.
#include "render/math_tables.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace kvz {

namespace {

void FillSin(CrLookupTables& t) {
  // The step and the running angle stay 32-bit floats so the table matches entry for entry.
  const float step = static_cast<float>(2.0 * std::numbers::pi / kSinTableSize);
  float a = 0.0f;
  for (int i = 0; i < kSinTableSize; ++i) {
    t.sinTable[i] = static_cast<float>(std::sin(static_cast<double>(a)));
    a += step;
  }
}

void FillSqrt(CrLookupTables& t) {
  float s = 0.0f;
  for (int i = 0; i < kSqrtTableSize; ++i) {
    t.sqrtTable[i] = static_cast<float>(std::sqrt(static_cast<double>(s)));
    s += kSqrtTableStep;
  }
}

CrLookupTables MakeTables() {
  CrLookupTables t;
  FillSin(t);
  FillSqrt(t);
  std::memset(t.fogTable, 0, sizeof t.fogTable);
  return t;
}

}  // namespace

CrLookupTables& LookupTables() {
  static CrLookupTables tables = MakeTables();
  return tables;
}

void ResetLookupTables() { LookupTables() = MakeTables(); }

void crInitSinTable() { FillSin(LookupTables()); }

void crInitSqrtTable() { FillSqrt(LookupTables()); }

void crInitFogTable(float power) {
  CrLookupTables& t = LookupTables();
  for (int i = 0; i < kFogTableSize; ++i) {
    const double v = 255.0 * (1.0 - std::pow(i / 256.0, static_cast<double>(power)));
    // pow may overshoot for negative powers; keep the byte in range instead of wrapping.
    t.fogTable[i] = v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<uint8_t>(static_cast<int>(v));
  }
}

}  // namespace kvz
