// The attack payload codec: see attack_payload.h.
#include "entities/attack_payload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log_manager.h"
#include "render/byte_fields.h"

namespace kvz {
namespace {

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Low byte first on any machine, because the bytes come from shifts and not from memory: 206,
// which is 0x00CE, goes out as CE 00.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
// The float travels as its bit pattern, so it arrives unchanged: 1.0f is 0x3F800000 and goes out
// as 00 00 80 3F.
void PutF32(std::vector<uint8_t>& out, float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}

// The text is cut to 127 characters. A format with a single placeholder leaves `b` unused.
std::string Format(const char* format, unsigned a, unsigned b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

// Takes the shorter of the two lists as the count, so that each id written has a damage.
std::vector<uint8_t> EncodeAttackPayload(const AttackPayload& payload) {
  size_t n = std::min(payload.targets.size(), payload.damages.size());
  if (n > kMaxAttackTargets) {
    LogGeneral("EncodeAttackPayload: %u targets cut to %u\n", static_cast<unsigned>(n), kMaxAttackTargets);
    n = kMaxAttackTargets;
  }
  std::vector<uint8_t> out;
  out.reserve(kAttackPayloadHeaderSize + kAttackPayloadTargetSize * n);
  // The order and widths of these writes are the offsets DecodeAttackPayload reads: times at 0 and
  // 4, attacker 8, kind 12, impact 13, direction 25, costs 29 and 33, shot id 37, count 41. A
  // change here needs the same change there.
  PutF32(out, payload.flightTime);
  PutF32(out, payload.startTime);
  PutU32(out, payload.attacker);
  PutU8(out, payload.attackKind);
  for (float v : payload.impact) PutF32(out, v);
  PutI32(out, payload.fireDirection);
  PutI32(out, payload.turnCostActionPoints);
  PutI32(out, payload.turnCostEnergy);
  PutI32(out, payload.shotId);
  PutU16(out, static_cast<uint16_t>(n));
  // All ids come before all damages: with two targets the ids stand at 43 and 47 and the damages
  // at 51 and 53.
  for (size_t i = 0; i < n; ++i) PutU32(out, payload.targets[i]);
  for (size_t i = 0; i < n; ++i) PutU16(out, payload.damages[i]);
  return out;
}

bool DecodeAttackPayload(const uint8_t* data, size_t size, AttackPayload& out, std::string* reason) {
  auto refuse = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  // This comes before the count is read, since the count is the last two bytes of the header.
  if (data == nullptr || size < kAttackPayloadHeaderSize) {
    return refuse(Format("%u bytes are shorter than the 43-byte header", static_cast<unsigned>(size)));
  }
  const ByteFields f(data, size);
  const uint16_t n = f.U16(41);
  if (n > kMaxAttackTargets) return refuse(Format("%u targets, more than %u", n, kMaxAttackTargets));
  const size_t expected = kAttackPayloadHeaderSize + kAttackPayloadTargetSize * n;
  // A longer payload is refused like a shorter one: two targets need exactly 43 + 12 = 55 bytes.
  // The reads in the target loop below rely on this.
  if (size != expected) {
    return refuse(Format("%u bytes, not the %u bytes of its targets", static_cast<unsigned>(size),
                         static_cast<unsigned>(expected)));
  }
  const uint8_t kind = f.U8(12);
  if (kind > 5 && kind != kNoAttackKind) return refuse(Format("attack kind %u is neither 0-5 nor 255", kind));
  AttackPayload p;
  p.flightTime = f.F32(0);
  p.startTime = f.F32(4);
  p.attacker = f.U32(8);
  p.attackKind = kind;
  for (int i = 0; i < 3; ++i) p.impact[i] = f.F32(13 + 4 * static_cast<size_t>(i));
  // A shot whose times are not numbers never lands, and its shooter stays busy for the rest of
  // the mission on every computer that took it; one that lands nowhere hits nothing sound.
  if (!std::isfinite(p.flightTime)) return refuse("the flight time is not a finite number");
  if (!std::isfinite(p.startTime)) return refuse("the start time is not a finite number");
  for (float v : p.impact) {
    if (!std::isfinite(v)) return refuse("the impact point is not a finite point");
  }
  p.fireDirection = f.I32(25);
  p.turnCostActionPoints = f.I32(29);
  p.turnCostEnergy = f.I32(33);
  p.shotId = f.I32(37);
  p.targets.resize(n);
  p.damages.resize(n);
  for (size_t i = 0; i < n; ++i) {
    p.targets[i] = f.U32(kAttackPayloadHeaderSize + 4 * i);
    p.damages[i] = f.U16(kAttackPayloadHeaderSize + 4 * n + 2 * i);
  }
  // The fields were gathered in a local payload, so every refusal above returns with `out` as the
  // caller gave it.
  out = std::move(p);
  return true;
}

}  // namespace kvz
