// Fuzz target of the attack payload codec: arbitrary bytes as the payload of an attack message.
// What the codec accepts is exactly 43 + 6n bytes with at most 206 targets, a known attack kind
// and finite times and impact point, and writes back byte for byte; a shot filled from it keeps
// its targets and damages paired.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "entities/attack_payload.h"
#include "entities/bullet.h"
#include "entities/tai_unit_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvz::AttackPayload payload;
  std::string reason;
  const bool accepted = kvz::DecodeAttackPayload(data, size, payload, &reason);
  if (!accepted) {
    if (reason.empty()) std::abort();
  } else {
    const size_t n = payload.targets.size();
    if (n > kvz::kMaxAttackTargets || payload.damages.size() != n) std::abort();
    if (size != kvz::kAttackPayloadHeaderSize + kvz::kAttackPayloadTargetSize * n) std::abort();
    if (payload.attackKind > 5 && payload.attackKind != kvz::kNoAttackKind) std::abort();
    if (!std::isfinite(payload.flightTime) || !std::isfinite(payload.startTime)) std::abort();
    for (float v : payload.impact) {
      if (!std::isfinite(v)) std::abort();
    }
    const std::vector<uint8_t> again = kvz::EncodeAttackPayload(payload);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }
  // No entity exists here: a shot made from the payload keeps none of its targets.
  kvz::Bullet bullet;
  if (bullet.Deserialize(data, size) != accepted) std::abort();
  if (bullet.GetTargets().count() != bullet.GetDamages().size()) std::abort();
  kvz::ResetBulletList();
  return 0;
}
