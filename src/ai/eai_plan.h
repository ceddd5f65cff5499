// The economic AI's build plan for one computer player: a fixed build order cut into twelve
// to-do blocks worked off phase by phase, merged with the unit upgrades and the tactical AI's
// unit requests by a weighted choice. It places construction sites around the economy HQ and
// queues units, research and upgrades in the player's factories and academies; the economy tells
// it what was finished and it plans again.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "economy/eai_services.h"

namespace kvz {

class items_net;
struct ItemsNetItem;

// One entry of a plan list: the item wanted (items-net index, -1 none) and how many (for a
// request the number of units).
struct PlanNode {
  int32_t item = -1;
  int32_t count = 0;
  uint8_t applied = 0;   // satisfied or handed on
  uint8_t assigned = 0;  // a slot is producing for it
};

using PlanList = std::list<PlanNode>;

// The twelve to-do blocks and the three work sources.
constexpr int kToDoBlockCount = 12;
enum PlanSource : int { kSourceToDo = 0, kSourceUpgrades = 1, kSourceRequest = 2, kSourceCount = 3 };

// The unit families a plan may serve, by the template's unit type.
enum UnitFamily : int { kFamilyWater = 0, kFamilyAir = 1, kFamilyLight = 2, kFamilyStatic = 3, kFamilyHeavy = 4 };
constexpr int kUnitFamilyCount = 5;

class EAIBuildPlan : public EAIPlan {
 public:
  EAIBuildPlan();
  ~EAIBuildPlan() override;

  // ------------------------------------------------------------ the economy's calls
  void SetWeights(float x, float y, float z) override;
  void SetOwner(PlayerEconomy* economy) override;
  void AddBuilding(Entity* building) override;
  void RemoveBuilding(Entity* building) override;
  void CacheKeyItems() override;
  void BuildInitialToDoList() override;
  void Restart() override;
  void Replan(const UnitTemplate* finished, Entity* finisher) override;
  void Clear() override;
  ProducerSlot* FindProducer(int32_t item) override;
  void CreateBuilding(int32_t item, int32_t create, int32_t creators, bool& created) override;

  // ------------------------------------------------------------ the plan's own steps
  // True when the building type is handled (placed, or known to be unplaceable); false without
  // an economy HQ or a site. `created`, when given, tells whether a building was made.
  bool PlaceBuilding(int32_t item, int32_t create, int32_t creators, bool* created);
  bool ApplyToDoBlc(int block);
  void AdvancePhase();
  void BuildUpgradeList();
  void NextRequest();
  void ReleaseProducers(const PlanList& list);
  bool IsItemInProduction(int32_t item) const;
  bool IsUnplaceable(const UnitTemplate* type) const;

  // ------------------------------------------------------------ fields
  float w[kSourceCount] = {};  // normalised weights of the three sources
  float b[kSourceCount] = {};  // base weights
  float a[kSourceCount] = {};  // work given to each source
  uint8_t family[kUnitFamilyCount] = {1, 1, 1, 1, 1};
  PlayerEconomy* owner = nullptr;  // not owned
  std::list<const UnitTemplate*> unplaceable;
  PlanList toDo;         // the active to-do list
  PlanList upgrades;     // the upgrade list
  PlanList request;      // the current request (at most one entry)
  PlanList blocks[kToDoBlockCount];
  uint8_t blockApplied[kToDoBlockCount] = {};

  // ==== BEGIN eaisite26 (the building-site search and the relay chain)
  bool TestSite(int32_t x, int32_t z, int32_t width, int32_t depth, int32_t rule, uint8_t dir, int32_t f, int32_t g,
                bool tube);
  bool FindNearestPlace(int32_t& x, int32_t& z, int32_t width, int32_t depth, int32_t rule, uint8_t& dir,
                        const UnitTemplate* type);
  bool FindNearestPlaceCached(int32_t& x, int32_t& z, int32_t width, int32_t depth, int32_t rule, uint8_t& dir,
                              bool tube);
  bool CreateBuildingAt(int32_t x, int32_t z, int32_t item, int32_t create, int32_t creators);
  bool TestEnergyNetSite(int32_t x, int32_t z);
  bool ChooseSite(int32_t x1, int32_t z1, int32_t x2, int32_t z2) override;
  // ==== END eaisite26

 protected:
  // Steps 5 of the placement: the planned sites of the type first, then the cached search around
  // the HQ point (x, z); the site's corner (world units) and direction byte. False without a site.
  virtual bool SearchSite(const UnitTemplate* type, int32_t width, int32_t depth, int32_t& x, int32_t& z,
                          uint8_t& dir);

 private:
  // The items-net entry of an index, null when out of range or without an items net.
  const ItemsNetItem* Item(int32_t item) const;
  items_net* Items() const;
  // The item's kind, with the military buildings that factories make counted as units.
  int32_t EffectiveKind(int32_t item) const;
  // The player's buildings of the type (on own ground or on no cluster only, when asked).
  int32_t CountStanding(const UnitTemplate* type, bool ownGroundOnly) const;
  PlanList* Source(int source);
  template <typename F>
  void ForEachSlot(F&& f);
  // Clears every slot that serves an entry of the list (before the list's nodes are freed).
  void DetachSlots(const PlanList& list);
  void FreeList(PlanList& list);
  void RefillSource(int source);
  bool ApplyBlockUnlessApplied(int block);
  // One walk of the chosen source: true when an order was given.
  bool WalkSource(int source, int32_t& budget, int32_t cap);
};

std::unique_ptr<EAIPlan> MakeEAIBuildPlan();

}  // namespace kvz
