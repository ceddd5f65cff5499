// What the entities, units and buildings ask of the interface, the missions and the economy,
// recorded, with the answers a test sets. Each installs itself for its life and gives the
// program's own implementation back at its end. The interface and the missions do nothing else;
// the economy is the program's in everything else.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "economy/economy_install.h"
#include "entities/entity_panels.h"
#include "support/installed_for_life.h"
#include "support/null_services.h"

namespace kvz::test {

class EntityUiRecorder : public InstalledForLife<NullUi, UiServices, &InstallUi> {
 public:

  // Holds its own copy of the text and the three coordinates, so the caller's buffers may go once
  // the call returns. Of the second place only its presence is kept.
  struct EventMessage {
    std::string text;
    int32_t type = 0;
    float place[3] = {};
    bool secondPlace = false;
  };

  void CloseActionPanel() override { ++actionPanelClosed; }
  bool ActionPanelOpen() override { return actionPanelOpen; }
  // A null entity never counts as shown, even though panelEntity is null by default and the two
  // would compare equal.
  bool ActionPanelShows(const Entity* entity) override { return entity != nullptr && entity == panelEntity; }
  int32_t ActionPanelShowDocked(bool docked) override {
    dockings.push_back(docked);
    return dockedAnswer;
  }
  // Each call adds an entry, but the entity is dropped, so a test can check the contents and not
  // whose panel it was.
  void ShowUnitPanel(Entity*, const UnitPanelContents& contents) override { unitPanels.push_back(contents); }
  void ShowServicePanel(Entity*, Entity*, const std::vector<ServicePanelCell>& cells) override {
    // Only the latest cells are kept, since each call overwrites them; servicePanels tells how
    // many calls there were.
    serviceCells = cells;
    ++servicePanels;
  }
  void ClickSelectEntity(bool centreCamera, Entity* entity) override { selections.emplace_back(centreCamera, entity); }
  void AddEventMessageAt(const char* text, int32_t type, const float place[3], const float* place2) override {
    EventMessage message;
    // A null text is stored as an empty string, because building a std::string from a null pointer
    // is undefined. The place has no such check and must point to three floats.
    message.text = text != nullptr ? text : "";
    message.type = type;
    for (int i = 0; i < 3; ++i) message.place[i] = place[i];
    message.secondPlace = place2 != nullptr;
    events.push_back(message);
  }
  int32_t FakeTimesFactor() override { return fakeTimes; }
  int32_t GetCursorType() override { return cursor; }
  Widget* OpenEntityHint(Entity*, const char* text) override {
    hints.emplace_back(text != nullptr ? text : "");
    // Returns the test's pointer, null unless set. As it is only passed along here, a test can
    // look for the same address in removedWindows to see that the hint was closed.
    return hintWindow;
  }
  void RemoveEntityWindow(Widget* window) override { removedWindows.push_back(window); }

  // Answers.
  bool actionPanelOpen = false;
  const Entity* panelEntity = nullptr;  // the entity the unit panel shows
  int32_t dockedAnswer = 0;
  int32_t fakeTimes = 0;
  int32_t cursor = 0;
  Widget* hintWindow = nullptr;
  // Records.
  int actionPanelClosed = 0;
  std::vector<bool> dockings;
  std::vector<UnitPanelContents> unitPanels;
  std::vector<ServicePanelCell> serviceCells;
  int servicePanels = 0;
  std::vector<std::pair<bool, Entity*>> selections;
  std::vector<EventMessage> events;
  std::vector<std::string> hints;
  std::vector<Widget*> removedWindows;
};

class EntityMissionRecorder : public InstalledForLife<NullMissions, MissionServices, &InstallMissions> {
 public:

  void OnObjectVisible(Entity* entity) override { visible.push_back(entity); }
  void OnObjectDeselected(Entity* entity) override { deselected.push_back(entity); }
  void OnButtonPressed(int32_t actionId) override { buttons.push_back(actionId); }
  int32_t MissionTimeDivisor() override { return timeDivisor; }
  void StartUnitCameraEffect(Entity* attacker, Entity* target, float attackerTime, float targetTime) override {
    // The braces fill CameraEffect by position. Its two pointers and its two floats share types,
    // so reordering the fields would swap values without a compile error.
    cameraEffects.push_back({attacker, target, attackerTime, targetTime});
  }

  struct CameraEffect {
    Entity* attacker;
    Entity* target;
    float attackerTime;
    float targetTime;
  };
  int32_t timeDivisor = 0;
  std::vector<Entity*> visible;
  std::vector<Entity*> deselected;
  std::vector<int32_t> buttons;
  std::vector<CameraEffect> cameraEffects;
};

// The players' economies as the program has them, but for the upgrade level the items nets
// grant (set by the test) and a record of the buildings they are told to forget.
class EntityEconomyRecorder : public InstalledForLife<EconomyServices, EconomyServices, &InstallEconomy> {
 public:

  void OnBuildingRemoved(Entity* building) override {
    // Recorded before the program's economy runs, so the entry is already there during that call.
    // Compare the stored address rather than reading through it, as nothing here keeps the
    // building alive.
    removedBuildings.push_back(building);
    ProgramEconomy().OnBuildingRemoved(building);
  }
  // Gives the same level for every entity without asking the program. Setting upgradeLevel to 2
  // leaves the kinds and requirement texts below unchanged, as those still come from the program's
  // items nets.
  int32_t ItemsNetUpgradeLevel(const Entity*) override { return upgradeLevel; }

  // The base is the bare interface, so each call is forwarded by hand, and a method added to
  // EconomyServices needs a line here to reach the program. Forwarding names ProgramEconomy()
  // because the installed service is this recorder, which would call itself.
  void MakePlayerEconomy(PlayerRecord& record) override { ProgramEconomy().MakePlayerEconomy(record); }
  void UpdateEconomy(int player, float gameTime) override { ProgramEconomy().UpdateEconomy(player, gameTime); }
  void CheckHQConnections(int player) override { ProgramEconomy().CheckHQConnections(player); }
  void CreateRealTubes(int player) override { ProgramEconomy().CreateRealTubes(player); }
  void CreateTubePath(int player, const int32_t coordinates[4]) override {
    ProgramEconomy().CreateTubePath(player, coordinates);
  }
  void ClearTubePathMarks(int player) override { ProgramEconomy().ClearTubePathMarks(player); }
  bool GetProductionProgress(Entity* building, float& progress, float& total) override {
    // The out references go straight through, so progress and total are whatever the program's
    // economy writes, and its result says how to take them.
    return ProgramEconomy().GetProductionProgress(building, progress, total);
  }
  int32_t ItemsNetTopKind(int player, const UnitTemplate* t) override {
    return ProgramEconomy().ItemsNetTopKind(player, t);
  }
  int32_t ItemsNetTopNextKind(int player, const UnitTemplate* t) override {
    return ProgramEconomy().ItemsNetTopNextKind(player, t);
  }
  int32_t ItemsNetTopDoneKind(int player, const UnitTemplate* t) override {
    return ProgramEconomy().ItemsNetTopDoneKind(player, t);
  }
  std::string ItemsNetRequirementsText(int player, const UnitTemplate* t, int32_t kind) override {
    return ProgramEconomy().ItemsNetRequirementsText(player, t, kind);
  }
  bool IsWithinRailLength(int player, int32_t x, int32_t z) override {
    return ProgramEconomy().IsWithinRailLength(player, x, z);
  }
  const TubeRoutePlan* GetTubeRoutePlan(int player) override { return ProgramEconomy().GetTubeRoutePlan(player); }
  float RateTubeSegment(int player, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    return ProgramEconomy().RateTubeSegment(player, x0, y0, x1, y1);
  }

  int32_t upgradeLevel = 0;
  // One entry per call, so a building reported twice appears twice.
  std::vector<Entity*> removedBuildings;
};

}  // namespace kvz::test
