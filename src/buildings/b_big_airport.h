// The big airport: keeps aircraft inside and, while it is finished, switched on, supplied with
// energy and joined to the headquarters, recharges, repairs and upgrades them about once a
// second of game time, paid from the owner's energy stock. Its panel sends units out (or along
// the user paths that start or end at it) and moves units between it and the transports inside.
// The harbour (b_harbor.h) is the same building for ships.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "buildings/building_base.h"
#include "buildings/building_panel.h"

namespace kvz {

class TAIUnitList;

class BBigAirport : public BuildingBase {
 public:
  // The transport grid: 4 columns of 16 rows, of which the first three columns are filled.
  static constexpr int32_t kGridColumns = 4;
  static constexpr int32_t kGridRows = 16;
  static constexpr int32_t kGridFilledColumns = 3;

  BBigAirport();
  ~BBigAirport() override;

  // ------------------------------------------------------------ entity operations
  void Work(float gameTime) override;
  bool CanLoad(const UnitTemplate* cargo) override;
  void CollectServiceTargets() override;
  bool CanRecharge(Entity* target) override;
  bool CanRepair(Entity* target) override;
  bool CanUpgrade(Entity* target) override;
  void Recharge(EntityID id, int32_t amount) override;
  void Repair(EntityID id, int32_t amount) override;
  void Upgrade(EntityID id, int32_t amount) override;

  void OpenActionPanel() override;

  // ------------------------------------------------------------ the building's own operations
  // What the owner's energy stock pays for this target now.
  int32_t GetAffordableRecharge(const Entity& target) const;
  int32_t GetAffordableRepair(const Entity& target) const;
  int32_t GetAffordableUpgradeLevels(const Entity& target) const;

  // The unit leaves the building along the first user path that has the building as a point
  // (backwards when it is not the path's first point): it is sent out (unless `sentOut`: the
  // caller sent it already) and handed to the path. Nothing at all when no path has it.
  static void SendOutAlongUserPaths(Entity* building, Entity* unit, bool sentOut);

  // ------------------------------------------------------------ panel (b_big_airport_panel.cpp)
  // The first list of the tab: the cargo of the transport (empty without one), as the second
  // list shows the units inside (FillCargoList, building_panel.h).
  static void FillSelectedCargoList(BuildingPanelView& panel, int tab, Entity* transport);
  // The list callback of the two tabs.
  static void OnPanelList(BuildingPanelView& panel, int tab, int area, int index, BuildingBase* building);

  // ------------------------------------------------------------ fields
  // The transport grid by cell (row x 4 + column), the selected cell and transport, all by id:
  // the units may leave or die between two frames.
  std::vector<EntityID> transportGrid;
  int32_t selectedColumn = -1;
  int32_t selectedRow = -1;
  EntityID selectedTransport = kNoEntity;
  // The transport last selected in the grid, looked up again whenever the panel is built.
  EntityID rememberedTransport = kNoEntity;
  // The actions tab's list mode: 0 send out, 1 along user paths.
  int32_t listMode = 0;
  // The units the panel offers service to, with their ServiceNeed bits.
  std::unique_ptr<TAIUnitList> serviceList;
  // The loadable cargo of the cargo tab's second list.
  std::vector<EntityID> loadableCargo;
  float lastServiceTime = -1.0f;

 protected:
  // The units this building looks after inside (big airport: unit type air).
  virtual bool IsServedInside(const Entity& unit) const;
  // Of the building's kind by movement (big airport: the air movement kind): the service list.
  virtual bool IsOwnMovementKind(const Entity& unit) const;
  // Of the building's kind by unit type (big airport: air): the grid and the loadable cargo.
  virtual bool IsOwnUnitType(const Entity& unit) const;
  // The entity command of the repair; the recharge and the upgrade follow it.
  virtual int32_t RepairCommand() const { return 15; }
  // The transports of the grid, in grid order: every unit inside with cargo space of the kind.
  virtual std::vector<Entity*> GridTransports();
  // The actions tab's second list: the units inside (the harbour puts its ships first).
  virtual void FillActionsList(BuildingPanelView& panel, int tab);
  // A click on the actions tab's second list.
  virtual void OnActionsListClick(int index);
  // The cargo tab: the grid with the selection, the selected transport's cargo, the loadable
  // cargo.
  void FillCargoTab(BuildingPanelView& panel, int tab);
  void FillLoadableCargoList(BuildingPanelView& panel, int tab);
  // The unit of cargo entry `index`, null outside the cargo.
  Entity* CargoAt(int index) const;
  // The service list from the cells of the grid.
  void CollectFromGrid();
  // Lays the transports out in the grid and finds the remembered transport again.
  void FillGrid();
  // Logged once per building when more transports than the grid shows are inside.
  bool gridOverflowLogged_ = false;
};

}  // namespace kvz
