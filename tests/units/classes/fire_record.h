// A fire observer that keeps everything the fire routines report, in order: muzzle effects with
// their effect row, yaw and pitch, emitters, beams, and rockets with their launch values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/attack_payload.h"
#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "units/fire_blocks.h"
#include "units/unit_base.h"

namespace kvz::test {

struct FireRecord : FireObserver {
  struct Ray {
    int32_t style;
    uint32_t colour;
    float lifetime;
  };
  void OnMuzzle(const char* node, int32_t row, float yaw, float pitch) override {
    muzzles.push_back(node);
    rows.push_back(row);
    yaws.push_back(yaw);
    pitches.push_back(pitch);
  }
  void OnEmitter(const char* node) override { emitters.push_back(node); }
  void OnRay(int32_t style, uint32_t colour, float lifetime) override { rays.push_back({style, colour, lifetime}); }
  void OnLaunch(const char* templateName, const RocketLaunch& launch) override {
    templates.push_back(templateName);
    launches.push_back(launch);
  }
  std::vector<std::string> muzzles;
  std::vector<int32_t> rows;
  std::vector<float> yaws;
  std::vector<float> pitches;
  std::vector<std::string> emitters;
  std::vector<Ray> rays;
  std::vector<std::string> templates;
  std::vector<RocketLaunch> launches;
};


// Puts the shooter in an attack (firing yaw 0.25 + 0.5, pitch 0.3, fire phase `before`) whose
// shot, kept in `shots`, flies 3 s to (300, 40, 0).
inline void StartTestAttack(UnitBase* shooter, float before, std::vector<std::unique_ptr<Bullet>>& shots) {
  EntityState& s = *shooter->state;
  s.attack_target_yaw = 0.25f;
  s.attack_turret_yaw = 0.5f;
  s.attack_pitch = 0.3f;
  s.attack_fire_time = before;
  AttackPayload p;
  p.flightTime = 3.0f;
  p.attacker = shooter->Id();
  p.impact[0] = 300.0f;
  p.impact[1] = 40.0f;
  const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
  shots.push_back(std::make_unique<Bullet>());
  shots.back()->Deserialize(bytes.data(), bytes.size());
  s.attack_shot = shots.back().get();
}

}  // namespace kvz::test
