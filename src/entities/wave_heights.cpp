// The water's wave heights; see wave_heights.h.
#include "entities/wave_heights.h"

#include "render/math_tables.h"

namespace kvz {

namespace {

// Computes wave offsets as two products of sines, read from a shared table whose index is masked
// to stay in range. The constructor fixes the time part in the phases and the axis methods add the
// spatial part.
float TableSine(const float* table, float v) { return table[SinTableIndex(v) & (kSinTableSize - 1)]; }

}  // namespace

WaveHeights::WaveHeights(float t) : sines_(LookupTables().sinTable) {
  // Without a grid, params_ keeps its default values.
  if (GroundServices* grid = RunningGround()) params_ = grid->get_wave_params();
  phase_[0] = params_.temporal[0] * t;
  phase_[1] = params_.temporal[1] * t;
}

WaveHeights::Factors WaveHeights::AlongX(float x) const {
  return {params_.amplitude[0] * TableSine(sines_, params_.spatial[0] * x + phase_[0]),
          params_.amplitude[1] * TableSine(sines_, params_.spatial[1] * x + phase_[1])};
}

WaveHeights::Factors WaveHeights::AlongZ(float z) const {
  return {TableSine(sines_, params_.spatial[0] * z + phase_[0]), TableSine(sines_, params_.spatial[1] * z + phase_[1])};
}

}  // namespace kvz
