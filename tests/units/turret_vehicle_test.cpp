// The turret and fixed-gun vehicle bases put the attack's pose on their model: the turret
// vehicle turns its "tower" node and tilts its hull to the terrain with the heading; the
// fixed-gun vehicles turn the whole vehicle about the world's vertical axis only.
#include <gtest/gtest.h>

#include <cmath>

#include "render/const_anim.h"
#include "units/turret_vehicle.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr float kPi = 3.14159265358979f;

class TurretVehicleTest : public UnitWorldTest {
 protected:
  // A vehicle of the class at (0, 0) facing 0, firing without the restricted arc at a target 30
  // degrees to its left; the shot's fire direction is 1.
  UnitBase* Fire(const char* className, const std::vector<std::string>& nodes) {
    UnitTemplate* t = UnitKind(className, className, kHeavyGroundUnit);
    UnitKind("target", "UnitXodom", kHeavyGroundUnit);
    if (!nodes.empty()) Model(t, nodes);
    UnitBase* unit = Spawn(className, 0, 0, 0);
    unit->state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
    Entity* target = Spawn("target", 2, 87, 51);
    const float at[3] = {86.60254f, unit->state->floatPosition[1], 50.0f};
    target->SetFloatPosition(at);
    unit->StartAttack(MakeShot(unit, 1, 100.0f, 12), target);
    return unit;
  }
  // Updates until the aim phase shows; the pose's turret angle.
  static float Aim(UnitBase* unit) {
    float t = 1.0f;
    while (unit->state->attack_phase < 2 && t < 20.0f) {
      unit->Update(t);
      t += 0.05f;
    }
    return unit->state->attack_turret_yaw;
  }
  static float Heading(const UnitBase* unit) {
    const float* r = unit->state->rotation;
    return Quaternion(r[0], r[1], r[2], r[3]).Heading();
  }
};

// The tower turns by the turret angle about its rest vertical axis; the hull takes the pose's
// heading, level on flat land, and stays where it is.
TEST_F(TurretVehicleTest, ATurretVehicleTurnsItsTowerAndHullWithThePose) {
  FlatLand(50);
  UnitBase* unit = Fire("UnitSamurai", {"body", "tower"});
  auto* vehicle = dynamic_cast<TurretVehicle*>(unit);
  ASSERT_NE(vehicle, nullptr);
  EXPECT_EQ(vehicle->body_node, 0);
  EXPECT_EQ(vehicle->tower_node, 1);
  const float turret = Aim(unit);
  EXPECT_NEAR(turret, -kPi / 12.0f, 1e-4f);
  ASSERT_NE(unit->state->nodeMatrixOverrides, nullptr);
  const Matrix4* tower = unit->state->nodeMatrixOverrides->get(1);
  ASSERT_NE(tower, nullptr);
  // A turn by -turret about the tower's rest axis (0, 0, 1).
  EXPECT_NEAR(tower->m[0][0], std::cos(turret), 1e-5f);
  EXPECT_NEAR(tower->m[0][1], std::sin(turret), 1e-5f);
  EXPECT_NEAR(tower->m[2][2], 1.0f, 1e-5f);
  EXPECT_NEAR(Heading(unit), kPi / 4.0f, 1e-4f);
  EXPECT_EQ(unit->state->position[0], 0);
  EXPECT_EQ(unit->state->position[2], 0);
  EXPECT_NEAR(unit->state->floatPosition[1], 50.0f, 1e-3f);
}

// On a slope a fixed-gun vehicle attacking turns about the world's vertical axis only.
TEST_F(TurretVehicleTest, AFixedGunVehicleOnASlopeTurnsAboutTheVerticalOnly) {
  Land([](int x, int) { return 20 + 2 * x; });
  // The BNR keeps the base's attack frames (the Ranger's own frames tilt it to the terrain).
  UnitBase* unit = Fire("UnitBNR", {"body", "tower"});
  unit->AlignToTerrain(0.0f, 0.0f, 0.0f, true);
  const float* r = unit->state->rotation;
  EXPECT_GT(std::fabs(r[0]) + std::fabs(r[2]), 1e-3f) << "the slope tilts the vehicle at rest";
  Aim(unit);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_EQ(r[2], 0.0f);
  EXPECT_NEAR(Heading(unit), kPi / 4.0f, 1e-4f);
  // The Ranger's attack frames lie on the slope with the attack's heading.
  UnitBase* ranger = Fire("UnitRanger", {"body", "tower"});
  Aim(ranger);
  const float* tilt = ranger->state->rotation;
  EXPECT_GT(std::fabs(tilt[0]) + std::fabs(tilt[2]), 1e-3f);
}

// A model without "tower" attacks with its hull alone: no node is overridden.
TEST_F(TurretVehicleTest, AVehicleWithoutATowerAttacksWithoutNodeOverrides) {
  FlatLand(50);
  UnitBase* unit = Fire("UnitSnake", {"body", "gun"});
  EXPECT_EQ(dynamic_cast<TurretVehicle*>(unit)->tower_node, -1);
  Aim(unit);
  ASSERT_NE(unit->state->nodeMatrixOverrides, nullptr);
  for (int node = 0; node < 2; ++node) EXPECT_EQ(unit->state->nodeMatrixOverrides->get(node), nullptr);
  EXPECT_NEAR(Heading(unit), kPi / 4.0f, 1e-4f);
}

}  // namespace
}  // namespace kvz::test
