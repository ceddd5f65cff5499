// The research academy: the building in which a player researches technologies and the upgrade
// levels of building and unit types. Its panel offers in three tabs what the owner's items net
// reports as available or one step away; a click queues it, and the working academy works off
// its queue one research at a time, paying from the owner's stocks as the time passes.
#pragma once

#include <cstdint>
#include <vector>

#include "buildings/building_base.h"

namespace kvz {

class BuildingPanelView;
struct TimeCost;
class UnitTemplate;

// The cost block of an items-net kind of a template: research, upgrade levels 1-3, else the
// build block.
const TimeCost& ItemCostBlock(const UnitTemplate* t, int32_t kind);

class BAcademy : public BuildingBase {
 public:
  // One research tab's list: the grid scroll position, the listed ids (technology ids or build
  // action ids, in template-list order) and the tab it fills.
  struct ResearchList {
    int32_t scroll = 0;
    std::vector<int32_t> entries;
    int32_t tab = 0;
  };
  // Panel tabs of the three lists.
  static constexpr int32_t kUnitTab = 0;
  static constexpr int32_t kBuildingTab = 1;
  static constexpr int32_t kTechnologyTab = 2;

  BAcademy();

  void SetTabListPosition(int32_t tab, int32_t position) override;
  void Work(float now) override;
  void OnUnitTabCommand(int32_t value, int32_t area, int32_t index) override;
  void OnTechTabCommand(int32_t value, int32_t area, int32_t index) override;
  void OnBuildingTabCommand(int32_t value, int32_t area, int32_t index) override;
  void OpenActionPanel() override;
  // After a game was loaded, and for the mission action "finish_research": the research in
  // progress completes at the next working tick.
  void OnGameLoaded() override { FinishCurrentResearch(); }

  // Sets the finish-now flag when the research queue is not empty.
  void FinishCurrentResearch();
  // Whether any academy of the owner has the template in its research queue.
  bool IsInResearchQueue(const UnitTemplate* t) const { return IsInResearchQueue(Owner(), t); }
  static bool IsInResearchQueue(int owner, const UnitTemplate* t);
  // Rebuilds the three lists from the template lists (what the owner may research now or one
  // step later and no academy of the owner has queued).
  void RebuildResearchLists();
  // The panel's tab callback.
  static void OnPanelTabSelected(BuildingPanelView& panel, BuildingBase* building);

  ResearchList technologies;
  ResearchList unitUpgrades;
  ResearchList buildingUpgrades;
  bool finishNow = false;

 private:
  // The grid click (area 0) or queue click (area 2) of a research tab for a template.
  void OrderResearch(UnitTemplate* t, int32_t area, int32_t index);
  // The research of the queue head is done.
  void CompleteResearch(UnitTemplate* t, int32_t kind, float now);
  ResearchList* ListOfTab(int32_t tab);
  // While the academy's panel is shown, at most once a second: the running research's progress
  // and its text with the remaining seconds.
  void RefreshResearchPanel(const UnitTemplate* t, float fraction, float remaining, float now);
  bool overflowLogged_ = false;
  friend struct AcademyPanel;
};

}  // namespace kvz
