// The attack payload: a shot as it travels in the attack game message, 43 bytes of fields and
// then the ids and damages of its targets, little-endian and without padding. The codec reads
// and writes it field by field; the shot looks its targets up only after the codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

// The fields before the targets.
constexpr size_t kAttackPayloadHeaderSize = 43;
// Bytes per target: its id and its damage.
constexpr size_t kAttackPayloadTargetSize = 6;
// The most targets one shot carries: the payload rides behind the 12-byte attack header in a
// game message of at most 1300 bytes that also holds the driver's 4-byte message id, so
// 12 + 43 + 6 x 206 = 1291 bytes fit and 207 targets do not.
constexpr uint16_t kMaxAttackTargets = 206;
// The attack kind of a shot without one (an explosion).
constexpr uint8_t kNoAttackKind = 255;

struct AttackPayload {
  float flightTime = 0.0f;
  float startTime = 0.0f;
  EntityID attacker = 0;
  uint8_t attackKind = kNoAttackKind;
  float impact[3] = {};
  int32_t fireDirection = 0;
  int32_t turnCostActionPoints = 0;
  int32_t turnCostEnergy = 0;
  int32_t shotId = 0;
  std::vector<EntityID> targets;  // in target order
  std::vector<uint16_t> damages;  // one per target
};

// 43 + 6n bytes. At most kMaxAttackTargets targets are written (a shot never has more).
std::vector<uint8_t> EncodeAttackPayload(const AttackPayload& payload);
// Refuses (false, with the reason) a payload shorter than its header, whose target count is
// above kMaxAttackTargets, whose length is not exactly 43 + 6n, or whose attack kind is neither
// 0-5 nor 255; `out` is then left unchanged.
bool DecodeAttackPayload(const uint8_t* data, size_t size, AttackPayload& out, std::string* reason);

}  // namespace kvz
