// The game commands of a mission, given from the bottom bar's buttons and from keys: the bar
// itself with its buttons, resource counters and turn timer, the counters' update, the ten
// command functions with the mission's restriction, the next and previous unit, the home and
// front camera, and the digit-key unit groups.
#pragma once

#include <cstdint>

#include "game/frame_state.h"

namespace kvz {

// The game command ids.
enum GameCommandId : int32_t {
  kCommandEconomyHQ = 0,
  kCommandQuickIcons = 1,
  kCommandRangeDisplay = 4,
  kCommandPreviousUnit = 5,
  kCommandNextUnit = 6,
  kCommandEndTurn = 7,
  kCommandHomeFrontCamera = 8,
  kCommandAutoMoveDialog = 9,
  kCommandPathTool = 11,
  kCommandForecast = 12,
};
constexpr int kGameCommandIdCount = 13;

// The ids of the resource counters, by ResourceKind.
constexpr int32_t kResourceCounterIds[6] = {0x1000000, 0x1000004, 0x1000001, 0x1000003, 0x1000002, 0x1000005};

// The text indices of each command's tooltip and help text in the text database, -1 for none.
// The interface fills them at start-up from the HUD layout.
struct CommandTextIds {
  int32_t tooltip[kGameCommandIdCount];
  int32_t help[kGameCommandIdCount];
  CommandTextIds();
};
CommandTextIds& GetCommandTextIds();

// The home and front views of the home/front camera command.
struct HomeFrontViews {
  CameraRecord home;
  CameraRecord front;
};
HomeFrontViews& GetHomeFrontViews();

// (Re)creates the bottom bar with its buttons, resource counters and turn timer, the pointer
// icon and the event message panel.
void CreateBottomBar();
// The bottom bar's counters from the local player's stocks (nothing without the bar).
void UpdateResourceCounters();

// The command functions. Each does nothing when the mission restricts the commands and does
// not allow it; otherwise it reports its id to the mission events and acts. The result is
// ignored by every caller.
int GoToEconomyHQ();
int ToggleQuickIcons();
int ToggleRangeDisplay();
int SelectPreviousUnit();
int SelectNextUnit();
int EndTurnCommand();
int ToggleHomeFrontCamera();
int ToggleAutoMoveDialog();
int TogglePathTool();
int ToggleForecastCommand();

// The digit-key groups 0..9 of the local player: stored from the selection, or selected again
// (and with `centre` the camera placed behind the first).
void SelectUnitGroup(int group, bool store, bool centre);

// The bottom bar's turn timer ran out.
void OnTurnTimerExpired();

}  // namespace kvz
