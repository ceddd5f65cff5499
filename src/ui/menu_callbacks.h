// The behaviour of the main menu: its named callbacks (main page, campaign, save and load,
// interface look, network pages, options), the save-slot labels and the skin switch.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/game_state.h"
#include "net/net_services.h"
#include "ui/widget.h"
#include "ui/widget_callbacks.h"

namespace kvz {

class MenuList;
class Widget;

// The twelve save slots in their fixed order: the slot list's choice is the slot index.
constexpr int kSaveSlotCount = 12;
extern const char* const kSaveSlotNames[kSaveSlotCount];
constexpr int kMaxListedServers = 100;

// What the callbacks keep between calls and other code reads.
struct MenuCallbackState {
  AppMode creditsReturnMode = AppMode::MainMenu;     // CreditsReturnMode
  std::array<uint32_t, kMaxListedServers> discoveredServers{};  // DiscoveredServerAddresses
  int discoveredCount = 0;
  // Set when opening the menu over a mission paused the game; leaving the menu resumes it.
  bool menuPausedGame = false;
  // The bottom bar and the action panel were visible when the menu opened over the mission.
  bool bottomBarWasVisible = false;
  bool actionPanelWasVisible = false;
};
MenuCallbackState& GetMenuCallbackState();
void ResetMenuCallbackState();

// The exit: music fade-out, environment volume back, the menu forgotten, the exit slide show.
int MenuFinalExit(Widget* caller, Widget* const* arguments);

// Fills a list with the twelve slot labels: "menu_quicksave", "menu_autosave1", then the first
// line of each slot's "name" file ("menu_empty" when it is empty or unreadable).
void FillSaveSlotList(MenuList& list);
// The label of a slot from its name file: the first line, or the text of "menu_empty" when it
// is empty or cannot be read (a missing file is made empty).
std::string ReadSlotLabel(const std::string& nameFile);
// Writes <slot folder>\name: "%s (%d.%d / %d:%02d)" with the scenario's name (the mission's
// when no scenario is current), day, month, hour and minute; "%s - %s" with the two names when
// the local time cannot be had.
void WriteSaveSlotName(const char* slotFolder);
// Saves the running game into a slot folder; unless the game stands still already or a network
// game runs, the game clock and the turn timer stop while it writes and go on with the seconds
// the timer had (the menu's slots and F6 alike).
void SaveGameClockStopped(const char* folder);
// The skin folder becomes data\layout\skins\<name>, and the name goes to save\config\skins.
void SelectSkin(const char* name);

// The option callbacks (menu_options.cpp), registered among the others.
int OptSoundFx(Widget*, Widget* const*);
int OptSoundEnv(Widget*, Widget* const*);
int OptMusicVol(Widget*, Widget* const*);
int OptUnitIcons(Widget*, Widget* const*);
int OptViewDistance(Widget*, Widget* const*);
int OptTextureFilter(Widget*, Widget* const*);
int OptWaterQuality(Widget*, Widget* const*);
int OptCameraFx(Widget*, Widget* const*);
int OptCamDyn(Widget*, Widget* const*);
int OptMouseSensitivity(Widget*, Widget* const*);
int OptMouseYAxis(Widget*, Widget* const*);
int OptCamCenter(Widget*, Widget* const*);
int OptStratCam(Widget*, Widget* const*);
int OptCamMode(Widget*, Widget* const*);
int OptVideoSize(Widget*, Widget* const*);
int OptInvertX(Widget*, Widget* const*);
int OptInvertY(Widget*, Widget* const*);
int OptUnitMsgs(Widget*, Widget* const*);
int OptWheelUp(Widget*, Widget* const*);
int OptDifficulty(Widget*, Widget* const*);
int OptMouseOver(Widget*, Widget* const*);
int OptAirMark(Widget*, Widget* const*);
int OptUnitSpeed(Widget*, Widget* const*);
int OptUnitSelection(Widget*, Widget* const*);
int OptActionMove(Widget*, Widget* const*);
int OptAutoPause(Widget*, Widget* const*);
int OptBuildDelay(Widget*, Widget* const*);
int OptLowWaterMark(Widget*, Widget* const*);
int OptHighWaterMark(Widget*, Widget* const*);

// The argument at `index` of a null-terminated argument array as a widget class; null when the
// array is shorter or the widget is of another class.
template <typename T>
T* MenuArgument(Widget* const* arguments, int index) {
  if (!arguments) return nullptr;
  for (int i = 0; i < index; ++i) {
    if (!arguments[i]) return nullptr;
  }
  return dynamic_cast<T*>(arguments[index]);
}

}  // namespace kvz
