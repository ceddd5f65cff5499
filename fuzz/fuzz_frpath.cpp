// Fuzz target of the move path as it arrives from another computer: arbitrary bytes as step
// words, totals, entry count, cursor and the points left after each cell, checked against the
// points the unit holds. The checked path must walk to its end within 200 steps, never promise
// more points than the unit has, and stay the same when checked again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "units/fr_path.h"

namespace {

template <typename T>
T Take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof(T) ? size : sizeof(T);
  if (n != 0) std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kvz::FRPath;
  const auto actionPoints = static_cast<int32_t>(Take<uint16_t>(data, size));
  const auto energy = static_cast<int32_t>(Take<uint16_t>(data, size));
  FRPath path;
  path.SetActionPointsTotal(Take<int32_t>(data, size));
  path.SetEnergyTotal(Take<int32_t>(data, size));
  path.SetStepCount(Take<uint32_t>(data, size));
  path.cursor = Take<uint32_t>(data, size);
  for (int i = 0; i < FRPath::kMaxSteps && size > 0; ++i) path.steps[i] = Take<uint32_t>(data, size);
  for (int i = 0; i < FRPath::kMaxSteps && size > 0; ++i) path.SetActionPointsAt(i, Take<uint16_t>(data, size));
  for (int i = 0; i < FRPath::kMaxSteps && size > 0; ++i) path.SetEnergyAt(i, Take<uint16_t>(data, size));

  path.Sanitize(actionPoints, energy);
  if (path.GetActionPointsTotal() > actionPoints || path.GetEnergyTotal() > energy) std::abort();
  if (path.GetActionPointsTotal() < 0 || path.GetEnergyTotal() < 0) std::abort();
  if (path.GetStepCount() > static_cast<uint32_t>(FRPath::kMaxSteps) || path.cursor >= FRPath::kMaxSteps) std::abort();
  for (uint32_t i = 0; i < path.GetStepCount(); ++i) {
    if (path.GetActionPointsAt(static_cast<int>(i)) > actionPoints) std::abort();
    if (path.GetEnergyAt(static_cast<int>(i)) > energy) std::abort();
  }
  // The walk a player of the path makes: it ends at the first step that is no step.
  const int playable = path.PlayableStepCount();
  path.Rewind();
  int walked = 0;
  uint32_t cells = 0;
  while (walked < playable) {
    const uint32_t kind = path.GetKind();
    if (kind == FRPath::kStepEnd || kind > FRPath::kStepStop || path.GetDirection() > 7) std::abort();
    if (kind == FRPath::kStepRun) cells += path.GetCount();
    path.Next();
    if (++walked > FRPath::kMaxSteps) std::abort();
  }
  if (path.GetStepCount() > cells) std::abort();
  if (!path.Sanitize(actionPoints, energy)) std::abort();
  return 0;
}
