// The water service unit: a ship that hands its own energy to friendly ships near it (and, on
// the computer player's orders or replayed from another computer, repairs and upgrades them),
// refills itself from its owner's energy stock near the energy net and carries ground units. It
// never attacks. Every act costs a base of 70 action points and 70 energy and locks the ship for
// five updates; the target receives the act on the third.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/tai_unit_list.h"
#include "units/water_unit.h"

namespace kvz {

class UnitSpider : public WaterUnit {
 public:
  enum ServiceKind : int32_t { kServiceNone = 0, kServiceRecharge = 1, kServiceRepair = 2, kServiceUpgrade = 3 };

  static constexpr int32_t kServiceReach = 100;
  static constexpr int32_t kActionPointsPerAct = 30;
  static constexpr int32_t kUpgradeCost = 70;
  static constexpr int32_t kBaseCost = 70;
  static constexpr int32_t kMostEnergyPerAct = 4000;

  UnitSpider();
  ~UnitSpider() override;

  void ProcessOrders(float gameTime) override;
  void ExecuteAction(int32_t actionId) override;
  void BindModelNodes() override {}
  void BuildActionList() override;
  void OpenActionPanel() override;
  int32_t GetFriendlyClickCommand(Entity* target) override;
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  int InitModels() override;
  int Update(float gameTime) override;
  bool CanLoad(const UnitTemplate* cargo) override;
  int32_t GetShotsAvailable() override { return 0; }
  void CollectServiceTargets() override;
  bool IsInServiceList(Entity* entity) override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  // Start an act of the kind on the target; -1 is as much as the spider can give now (an act
  // replayed from another computer brings the amount the acting computer gave, or -1).
  void Recharge(EntityID target, int32_t amount) override;
  void Repair(EntityID target, int32_t amount) override;
  void Upgrade(EntityID target, int32_t amount) override;
  int32_t GetServiceReach() override { return kServiceReach; }
  int32_t GetServiceQueueValue(Entity* entity) override;
  int32_t GetServiceStepA() override { return kActionPointsPerAct; }
  int32_t GetServiceStepB() override { return kActionPointsPerAct; }
  int32_t GetUpgradeCostA() override { return kUpgradeCost; }
  int32_t GetUpgradeCostB() override { return kUpgradeCost; }
  // The computer player's entry points: each starts the act and answers the energy it commits.
  int32_t RepairWithEnergy(Entity* target, int32_t energy) override;
  int32_t RechargeWithEnergy(Entity* target, int32_t energy) override;
  int32_t UpgradeWithEnergy(Entity* target, int32_t energy) override;

  // What one act can move now: energy, or health points.
  int32_t GetRechargeAmount(const Entity& target) const;
  int32_t GetRepairAmount(const Entity& target) const;
  // Starts an act of the kind on the target (replacing one under way); false, with nothing
  // charged, for a target that is gone or outside the service list, or an act the spider cannot
  // pay whole. A replay of another computer's act needs no list.
  bool StartService(EntityID target, int32_t kind, int32_t amount);
  // One update of the running act: 0 while one runs, -1 when none does.
  int32_t StepService(float now);
  void ApplyService(float now, EntityID target, int32_t kind);
  // ua_recharge: the spider's own energy from its owner's stock near the energy net.
  void RefillFromEnergyNet();

  std::unique_ptr<TAIUnitList> service_list;
  int32_t service_kind = kServiceNone;
  int32_t service_phase = 0;
  float service_phase_start = 0.0f;
  float service_durations[4] = {};
  int32_t service_amount = 0;
  EntityID service_target = kNoEntity;
};

}  // namespace kvz
