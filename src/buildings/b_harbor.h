// The harbour: the big airport's service for ships (movement kind water or small water), which
// also lists and serves through its cargo tab the owner's ships lying at its quay, within 60 of
// its "ship_center" node. It takes any unit that fits.
#pragma once

#include <cstdint>
#include <vector>

#include "buildings/b_big_airport.h"

namespace kvz {

class BHarbor : public BBigAirport {
 public:
  // Ships nearer than this to the ship centre lie at the quay.
  static constexpr float kQuayReach = 60.0f;

  bool CanLoad(const UnitTemplate* cargo) override;
  void CollectServiceTargets() override;

  // The owner's ships of unit type water or deep water at the quay that are in no transport, in
  // the owner's entity-list order.
  std::vector<Entity*> NearbyShips();
  // The reference point of the quay: the float position moved by the "ship_center" node.
  void ShipCenter(float out[3]);

  // The ships of the actions tab's second list before the units inside.
  std::vector<EntityID> nearbyShips;

 protected:
  bool IsServedInside(const Entity& unit) const override;
  bool IsOwnMovementKind(const Entity& unit) const override;
  bool IsOwnUnitType(const Entity& unit) const override;
  int32_t RepairCommand() const override { return 18; }
  std::vector<Entity*> GridTransports() override;
  void FillActionsList(BuildingPanelView& panel, int tab) override;
  void OnActionsListClick(int index) override;
};

}  // namespace kvz
