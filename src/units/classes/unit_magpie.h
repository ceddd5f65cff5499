// The scrap collector: it finds the scrap heaps within 80 units of its footprint, turns its tower
// toward one, pumps its arm and empties the heap in one take into its owner's stocks (the heap is
// destroyed, beams show the transfer). A click on itself collects every heap around in turn; the
// computer player uses it through its special command. It never fires.
#pragma once

#include <cstdint>
#include <memory>

#include "entities/tai_unit_list.h"
#include "units/service_phases.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitMagpie : public TurretVehicle {
 public:
  // The network command that starts a take on every computer.
  static constexpr int32_t kTakeScrapNetCommand = 10;
  // The buffered take order of a click while the Magpie is busy.
  static constexpr int32_t kTakeScrapOrder = 6;

  void ProcessOrders(float gameTime) override;
  void ExecuteAction(int32_t actionId) override;
  void BindModelNodes() override;
  void BuildActionList() override;
  void OpenActionPanel() override;
  int32_t ExecuteCommandOnTarget(Entity* target) override;
  int InitModels() override;
  int Update(float gameTime) override;
  int32_t GetShotsAvailable() override { return 0; }
  bool IsScrapCollector() override { return true; }
  bool CanTakeScrap(Entity* target) override;
  int32_t RTCommandSpecial() override;
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;

  // Starts a take from that heap (nothing for none).
  void TakeScrapFrom(Entity* heap);
  // Runs the take under way: 0 while one runs, -1 otherwise (the continuous collection then
  // goes on to the next heap).
  int32_t UpdateScrapAction(float now, MotionSample& sample);
  // The transfer at the end of the reach: the heap's amounts into the owner's stocks.
  void TakeScrap(float now, EntityID heapId);
  // Rebuilds the scrap list: the alive heaps whose footprint lies within 80 units, whoever owns
  // them; empty with fewer than 20 action points. Returns the count.
  int32_t FindScrapTargets();
  // Starts a take from the heap with that id; -1 takes the first listed heap of the continuous
  // collection (which ends with the list).
  void StartTakeScrap(EntityID heapId);

  std::unique_ptr<TAIUnitList> scrapList;
  bool autoCollect = false;
  ServicePhases take;
  EntityID targetId = kNoEntity;
  EntityID target = kNoEntity;  // set while a take runs
  int32_t arm_node = -1;

 private:
  void StartTake(Entity& heap, bool announce);
  bool applyingNetCommand_ = false;
};

}  // namespace kvz
