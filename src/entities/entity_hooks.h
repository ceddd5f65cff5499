// The calls the entity framework makes into the subsystems above it (the
// interface, missions, projectiles, economy, model drawing). Each subsystem
// installs its functions at program start; a function left null does nothing (or answers "no"),
// so entities work before those subsystems exist. Plain function pointers, so the hooks outlive
// every entity at exit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

class Entity;
class Widget;
class ConstAnim;
class NodeMatrixOverrides;

// One cell of a service panel: an action id with its place in the panel's icon grid and its
// texts.
struct ServicePanelCell {
  int32_t actionId = 0;
  int32_t column = 0;
  int32_t row = 0;
  std::string text;  // the action's name (or a cargo entity's info text)
  std::string hint;
  EntityID entity = kNoEntity;  // the cargo entity of a pillbox cell
  // Bars under the icon (a carried unit's health, action points and energy), each 0..1.
  int32_t barCount = 0;
  float bars[3] = {};
};

// What the unit panel of a selected unit shows on its one tab: the icons of the unit's two HUD
// action lists with their names, the command actions in row 0 and the special ones in row 1 of
// the icon grid (none unless the unit heads the selection); the cargo it lists for its owner;
// the list scroll positions kept in the unit's first tab state; and the tab last used.
struct UnitPanelContents {
  std::vector<ServicePanelCell> icons;
  std::vector<EntityID> cargo;  // the local player's unit's cargo, in order
  int32_t scroll[2] = {};
  int32_t selectedTab = 0;
  // Placed from the screen's origin rather than from the pointer.
  bool atScreenOrigin = false;
};

struct EntityHooks {
  // ------------------------------------------------------------ interface
  // Removes a top-level window from the window manager and deletes it.
  void (*removeWindow)(Widget* window) = nullptr;
  // Closes and deletes the unit (action) panel and clears its HUD slot.
  void (*closeActionPanel)() = nullptr;
  // Whether the unit panel is open, whether it shows an entity, and docking it (the result of
  // ActionPanel::ShowDocked).
  bool (*actionPanelOpen)() = nullptr;
  bool (*actionPanelShows)(const Entity* entity) = nullptr;
  int (*actionPanelShowDocked)(bool docked) = nullptr;
  // Shows a service panel of `entity` for `target` with its cells; closes it.
  void (*showServicePanel)(Entity* entity, Entity* target, const std::vector<ServicePanelCell>& cells) = nullptr;
  void (*closeServicePanel)() = nullptr;
  bool (*servicePanelOpen)() = nullptr;
  // Selects an entity, moving the camera to it when `centreCamera` is set. Whether Ctrl toggles
  // it in the selection is read by the selection itself.
  void (*selectEntity)(bool centreCamera, Entity* entity) = nullptr;
  // Leaves the local player's digit groups.
  void (*removeFromDigitGroups)(Entity* entity) = nullptr;
  void (*refreshQuickIcons)() = nullptr;
  // The window manager's cursor slot (4 is the attack cursor).
  int (*cursorType)() = nullptr;
  // Opens the help window of an entity at the pointer with a text, in front of every window.
  Widget* (*openEntityHint)(Entity* entity, const char* text) = nullptr;
  // EventMessagePanel::AddMessage: an icon message of a type in the right-hand message column,
  // placed at a world point (x, height, z) that a click on it shows, with a second point (or
  // null) that the click joins to the first by a ray.
  void (*addEventMessageAt)(const char* text, int32_t type, const float place[3], const float* place2) = nullptr;
  // The end of a unit's move: with the follow camera on and the unit the only one selected, the
  // camera flies behind it (FollowMovingUnit).
  void (*followMovingUnit)(Entity* unit) = nullptr;

  // ------------------------------------------------------------ missions
  void (*onObjectVisible)(Entity* entity) = nullptr;
  void (*onObjectDeselected)(Entity* entity) = nullptr;
  void (*onButtonPressed)(int32_t actionId) = nullptr;

  // ------------------------------------------------------------ models
  // The per-node matrix overrides an entity keeps for its model.
  NodeMatrixOverrides* (*createNodeMatrixOverrides)(ConstAnim* model) = nullptr;
  void (*freeNodeMatrixOverrides)(NodeMatrixOverrides* overrides) = nullptr;

  // ------------------------------------------------------------ projectiles and effects
  void (*forgetBullets)(Entity* entity) = nullptr;
  void (*releaseNodeEffects)(Entity* entity, bool all) = nullptr;
  // Draws the entity's mesh instance.
  void (*drawMeshInstance)(Entity* entity) = nullptr;

  // ------------------------------------------------------------ economy and game
  // The owner's economy forgets a building that is being destroyed.
  void (*onBuildingRemoved)(Entity* building) = nullptr;
  // A tube centre created through the game server joins its owner's tubes net.
  void (*placeTubeEntity)(Entity* entity, int16_t nodeValue, int32_t nodeValue2) = nullptr;
  // items_net::get_upgrade_level of the owner's items net for the entity's template.
  int (*itemsNetUpgradeLevel)(const Entity* entity) = nullptr;
  // The mission's time divisor (0 none) and the cheat's fake-times factor (0 off).
  int (*missionTimeDivisor)() = nullptr;
  int (*fakeTimesFactor)() = nullptr;

  // ------------------------------------------------------------ units' interface and camera
  // Replaces an open unit panel by a new one at the pointer for the unit, with its contents; the
  // panel's list and tab clicks come back through UnitPanelListClicked and UnitPanelTabChanged
  // (units/unit_commands.h), and those of a unit's service panel through
  // ServicePanelListClicked (the root's through OnServicePanelList).
  void (*showUnitPanel)(Entity* unit, const UnitPanelContents& contents) = nullptr;
  // The group orders of the whole selection (OrderSelectionAttack, OrderSelectionGetIn).
  void (*orderSelectionAttack)(EntityID target) = nullptr;
  void (*orderSelectionGetIn)(EntityID transport) = nullptr;
  // The input draws a user path: clicks give no move order meanwhile.
  bool (*userPathDrawing)() = nullptr;
  // A Ctrl key is held (key codes 29 and 157): an attack click is also queued for repetition.
  bool (*ctrlKeyHeld)() = nullptr;
  // StartUnitCameraEffect: the camera watches an attack for the attacker's and then the
  // target's time.
  void (*startUnitCameraEffect)(Entity* attacker, Entity* target, float attackerTime, float targetTime) = nullptr;
};

// The camera choice of a click that selects an entity: the camera moves to it unless the
// camera-centring option leaves that to a double click.
bool SingleClickCentresCamera();

EntityHooks& GetEntityHooks();
void ResetEntityHooks();

}  // namespace kvz
