// The land service vehicle: it gives its own energy to friendly units and buildings within 50
// units of its footprint - energy, health (25 energy a point), upgrade levels, or all three at
// once - and refills itself from its owner's energy stock near the energy net. Its tower turns
// toward the target and a jointed arm reaches for it; what was paid passes to the target when the
// arm arrives. It never fires.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/tai_unit_list.h"
#include "render/math.h"
#include "units/service_phases.h"
#include "units/turret_vehicle.h"
#include "world/grid_rays.h"

namespace kvz {

class UnitAnt : public TurretVehicle {
 public:
  enum ServiceKind : int32_t {
    kServiceNone = 0,
    kServiceRecharge = 1,
    kServiceRepair = 2,
    kServiceUpgrade = 3,
    kServiceComplete = 4,
  };
  // The flags of a service list entry.
  static constexpr int32_t kCanRecharge = 1;
  static constexpr int32_t kCanRepair = 2;
  static constexpr int32_t kCanUpgrade = 4;
  static constexpr int32_t kServiceReach = 50;
  // Action points of a recharge or repair step; action points and energy of an upgrade step.
  static constexpr int32_t kStepActionPoints = 7;
  static constexpr int32_t kUpgradeCost = 20;
  // The energy stock the supply leaves the owner.
  static constexpr int32_t kStockReserve = 150;
  // The arm's nodes: tower, arm1-arm4, then the tip "_zvar01" and the effect nodes.
  static constexpr int kArmNodeCount = 9;
  static constexpr const char* kArmNodeNames[kArmNodeCount] = {"tower",   "arm1",    "arm2",    "arm3",   "arm4",
                                                               "_zvar01", "_zvar02", "_zvar03", "_zvar04"};

  UnitAnt();
  ~UnitAnt() override;

  // ---- entity and unit operations
  void ProcessOrders(float gameTime) override;
  void ExecuteAction(int32_t actionId) override;
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void ResetWorkTarget() override;
  void BuildActionList() override;
  void OpenActionPanel() override;
  int32_t GetFriendlyClickCommand(Entity* target) override;
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  void SetPosition(int32_t x, int32_t z, int32_t height, bool setFloatPosition, bool regrid) override;
  int32_t GetShotsAvailable() override { return 0; }
  void CollectServiceTargets() override;
  bool IsInServiceList(Entity* entity) override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  void Recharge(EntityID target, int32_t amount) override;
  void Repair(EntityID target, int32_t amount) override;
  void Upgrade(EntityID target, int32_t amount) override;
  int32_t GetServiceReach() override { return kServiceReach; }
  int32_t GetServiceQueueValue(Entity* entity) override;
  int32_t GetServiceStepA() override { return kStepActionPoints; }
  int32_t GetServiceStepB() override { return kStepActionPoints; }
  int32_t GetUpgradeCostA() override { return kUpgradeCost; }
  int32_t GetUpgradeCostB() override { return kUpgradeCost; }
  int32_t RepairWithEnergy(Entity* target, int32_t energy) override;
  int32_t RechargeWithEnergy(Entity* target, int32_t energy) override;
  int32_t UpgradeWithEnergy(Entity* target, int32_t energy) override;
  void CheckServiceSupply() override { RefillFromStock(); }
  int32_t RTCommandSpecial() override;
  // The complete service with an energy budget; -1 (a service replayed from another computer
  // without its amount) is the Ant's whole energy.
  void CompleteService(EntityID target, int32_t budget) override;
  // The turn start refills the Ant from the stock while it has a supply building, by the same
  // rule as every frame.
  bool SelfRecharges() const override { return supplyBuilding != kNoEntity; }

  // ---- the Ant's own
  // The target's list value has any of the three flags.
  virtual bool CanServiceAny(Entity* target);
  // One frame of the running service action: 0 while one runs, -1 otherwise (continuous service
  // then goes on).
  virtual int32_t UpdateServiceAction(float now, MotionSample& sample);
  // The transfer at the end of the reach, once per service.
  virtual void ApplyService(float now, EntityID target, int32_t kind);

  // Starts a service of the kind: reserves what the target gets, pays at once and prepares the
  // arm. With continuous service on, the target is the next entry of the service list.
  void StartService(EntityID target, int32_t kind, int32_t amount);
  // What one recharge or repair can give now: energy, or health points (0 under 7 action points).
  int32_t GetRechargeAmount(const Entity& target) const;
  int32_t GetRepairAmount(const Entity& target) const;
  // The budget of a complete service the player orders: the energy above a 25th of the maximum.
  int32_t ReserveBudget() const;
  // The owner's energy net has a node within reach of the point (rounded down to the 3-unit grid).
  bool CanPlaceAt(int32_t x, int32_t z);
  // "ua_recharge": the Ant's energy from its owner's stock near the energy net, with warnings.
  void RefillFromStock();
  // The frame's supply: energy from the stock while a supply building serves the Ant, and the
  // beam from that building.
  void SupplyEnergy();

  // The arm's pose: the tower turned by `towerYaw`, arm1 and the three other links by their
  // angles; the world point of the tip (the Ant's position without the tip node).
  Vector3 PoseArm(float towerYaw, float arm1Angle, float armAngle);
  // The point of the target the arm reaches for: where the line from 15 above the Ant to the
  // target first meets an entity.
  Vector3 GetServicePoint(const Entity& target);
  // The pose search toward the point from the given angles (at most 1000 steps of descent);
  // the last squared distance of the tip.
  float SearchArmPose(const Vector3& point, float& yaw, float& arm1Angle, float& armAngle);

  std::unique_ptr<TAIUnitList> service_list;
  bool autoService = false;
  float lastVoiceTime = -1.0f;
  EntityID lastVoicedTarget = kNoEntity;
  int32_t kind = kServiceNone;
  ServicePhases phases;
  float restAngles[2] = {};
  float targetAngles[2] = {};
  int32_t requestedAmount = 0;
  int32_t rechargeAmount = 0;
  int32_t repairAmount = 0;
  int32_t upgradeSteps = 0;
  EntityID targetId = kNoEntity;
  bool beamMode = false;
  EntityID supplyBuilding = kNoEntity;
  int32_t armNodes[kArmNodeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  RayHandle supplyBeam;

 private:
  void RemoveSupplyBeam();
  // The supply beam added while the building and the Ant both show and the Ant is not carried,
  // removed otherwise.
  void RefreshSupplyBeam();
  void PrepareAction(const Entity& target);
};

}  // namespace kvz
