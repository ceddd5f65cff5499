// What an entity hands the interface for its panels: the cells of a service panel and the
// contents of a unit panel, which the interface's seam shows; and the camera choice of a click
// that selects an entity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity_id.h"

namespace kvz {

class Entity;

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

// The camera choice of a click that selects an entity: the camera moves to it unless the
// camera-centring option leaves that to a double click.
bool SingleClickCentresCamera();

}  // namespace kvz
