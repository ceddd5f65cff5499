// One frame of the whole program: the network update, a pending mission load, the web-lobby
// request, the scenario step and the clocks, then the frame of the current application mode,
// and the quit check. Also the end of a mission and the hand-over to the web lobby.
#pragma once

#include <cstdint>
#include <string>

namespace kvz {

// A mission load filed by the save-game code and the menus, consumed by the next tick.
struct PendingLoadRequest {
  int32_t flag = 0;
  std::string scenario;
  std::string mission;
  std::string saveFolder;  // empty: a new mission, no save to read
};

// The hand-over to the web lobby.
struct LobbyHandOver {
  bool requested = false;       // set by the menu's lobby callback
  bool browserStarted = false;
  float startTime = 0.0f;       // real time at which the hand-over began
};

// The end of a mission.
struct MissionEnd {
  bool endConfirmed = false;  // set by the input handlers in the end-of-mission modes
  float endTime = 0.0f;       // game time at which the mission ended
  float cameraTarget[3] = {0.0f, 0.0f, 0.0f};  // x, height, z
  float cameraHeight = 0.0f;                   // above the ground
};

struct GameTickState {
  PendingLoadRequest pendingLoad;
  LobbyHandOver lobby;
  MissionEnd missionEnd;
};

GameTickState& GetGameTickState();

// Back to the program-start state: tick state cleared.
void ResetGameTick();

void GameTick();
// Long operations (loading screens) keep the program alive through the application's pump
// (app/app_device.h); without an application (a tool or test that runs none), only the tick
// runs. Returns 1.
int PumpAndTick();
// The tick's first step: a filed load request becomes the mission start (nothing without one).
// Tools that load a slot without playing a frame call it alone.
void RunPendingLoad();

// The exit slide show: app mode 11 and its first picture; without a picture the quit flag is
// set. A press in the slide show shows the next picture: true while one was shown.
void StartExitSlideshow();
bool ShowNextSlideshowPicture();

// Ends the mission: type 8 won or 9 lost (any other type does the same without a sound).
void EndMission(int type);

// The web address the lobby hand-over opens: the whole content of the language's address file
// (lobby page when the stored LobbyConnectionFlag is above 1, else the help page), at most 511
// bytes with control characters removed, or the built-in address when the file is missing.
std::string LobbyAddress(int languageIndex, uint32_t lobbyConnectionFlag);

}  // namespace kvz
