// The small airport: a pre-built landing pad that houses nothing. On the player's command it
// recharges, repairs or upgrades one landed aircraft within 60 of the pad, paid from the owner's
// energy stock and (recharges and repairs) from its own service budget for the turn.
#pragma once

#include <cstdint>
#include <memory>

#include "buildings/building_base.h"
#include "buildings/building_panel.h"

namespace kvz {

class TAIUnitList;

class BSmallAirport : public BuildingBase {
 public:
  // Landed aircraft within this footprint distance of the pad are served.
  static constexpr float kServiceReach = 60.0f;

  BSmallAirport();
  ~BSmallAirport() override;

  // ------------------------------------------------------------ entity operations
  bool CanSwitchOff() override { return false; }
  void ExecuteAction(int32_t actionId) override;
  void BuildActionList() override;
  void OpenActionPanel() override;
  int32_t GetFriendlyClickCommand(Entity* target) override;
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  bool CanLoad(const UnitTemplate*) override { return false; }
  void CollectServiceTargets() override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  // One act on the unit; the amount counts only as another computer's applied amount.
  void Recharge(EntityID id, int32_t amount) override;
  void Repair(EntityID id, int32_t amount) override;
  void Upgrade(EntityID id, int32_t amount) override;
  void Work(float) override {}

  // ------------------------------------------------------------ the pad's own operations
  // Recharge: the budget or half the stock, whichever is smaller, at most the missing energy.
  int32_t GetRechargeAmount(const Entity& target) const;
  // Repair: the smaller of stock and budget, in health points at half the price's rate, at most
  // the missing health.
  int32_t GetRepairAmount(const Entity& target) const;
  // A click on an own entity selects it; nothing for any other (the water service unit's too).
  static int32_t SelectOwnOnly(const Entity* target);
  // The list callback of the pad's panel: a click on an icon of its grid runs its action.
  static void OnPanelList(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* building);

  std::unique_ptr<TAIUnitList> serviceList;
};

}  // namespace kvz
