// The program's screens service: see game_renderer.h.
#include "ui/screens/game_renderer.h"

#include "render/screen_marks.h"
#include "render/view_lines.h"
#include "ui/screens/screens.h"
#include "ui/game_frame.h"
#include "world/ground_services.h"
#include "world/lens_flares.h"

namespace kvz {

// The class adds no fields of its own. Its methods hand their calls to free functions of the
// namespace, so whatever the screens remember lives behind those functions and not in this object.
GameScreens::GameScreens() = default;
GameScreens::~GameScreens() = default;

// The leading ::kvz:: is needed wherever the free function has the method's own name: without it
// the name would find the method itself, which would call itself without end.
void GameScreens::StartLogoSequence() { ::kvz::StartLogoSequence(); }
void GameScreens::DrawPrecacheScreen(float fraction) { ::kvz::DrawPrecacheScreen(fraction); }
int GameScreens::GraphInit() { return ::kvz::GraphInit(); }

void GameScreens::UpdateLoadingScreen() { ::kvz::UpdateLoadingScreen(); }
void GameScreens::SetLoadingProgress(float value, const char* label) { ::kvz::SetLoadingProgress(value, label); }
void GameScreens::AddLoadingProgress(float increment, const char* label) {
  ::kvz::AddLoadingProgress(increment, label);
}

void GameScreens::DrawMainMenuFrame() { ::kvz::DrawMainMenuFrame(); }
void GameScreens::DrawConnectingFrame() { ::kvz::DrawConnectingFrame(); }
void GameScreens::DrawStatisticsFrame() { ::kvz::DrawStatisticsFrame(); }
void GameScreens::DrawLoadingFrame() { ::kvz::DrawLoadingFrame(); }
void GameScreens::DrawLoadingWaitFrame() { ::kvz::DrawLoadingWaitFrame(); }
void GameScreens::DrawLobbyConnectFrame() { ::kvz::DrawLobbyConnectFrame(); }
void GameScreens::DrawCreditsFrame() { ::kvz::DrawCreditsFrame(); }
bool GameScreens::PlayVideoFrame() { return ::kvz::PlayVideoFrame(); }
void GameScreens::UpdateSoundListener() { ::kvz::UpdateSoundListener(); }
void GameScreens::RestartMenuScene() { ::kvz::RestartMenuScene(); }
void GameScreens::StartCredits() { ::kvz::StartCredits(); }
// The free function has another name here, so the call needs no qualification; the same goes for
// DrawGameFrame and Reset.
void GameScreens::RestartStatisticsScreen() { ResetStatisticsScreen(); }

// The mission frame is the interface's: the world, its overlays, the windows and the texts over
// them.
void GameScreens::DrawGameFrame() { DrawMissionFrame(); }

// The service's callers give only the end points and colours; the ground the line follows is
// supplied here from RunningLineGround.
void GameScreens::DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) {
  ::kvz::DrawTerrainLine(RunningLineGround(), x0, z0, x1, z1, colour0, colour1);
}

void GameScreens::LoadLensFlares() { ::kvz::LoadLensFlares(); }
void GameScreens::ResetStatusBarRects() { ::kvz::ResetStatusBarRects(); }
void GameScreens::ResetEntityScreenPoints() { ::kvz::ResetEntityScreenPoints(); }

// ResetScreens puts a fresh ScreenState in place of the shared one, so loaded credits lines and
// the scene light are lost too.
void GameScreens::Reset() { ResetScreens(); }

// The object is built on the first call and lives until the program ends. Callers share this one
// instance and must not delete it.
GameScreens& ProgramScreens() {
  static GameScreens screens;
  return screens;
}

}  // namespace kvz
