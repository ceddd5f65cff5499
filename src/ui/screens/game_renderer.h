// The screens service the program runs with: the start-up, loading, menu, credits and statistics
// screens from their own files. The mission frame is drawn by the interface, which owns the
// windows and texts it ends with.
#pragma once

#include "ui/screens/screen_services.h"

namespace kvz {

class GameScreens : public ScreenServices {
 public:
  GameScreens();
  ~GameScreens() override;

  void StartLogoSequence() override;
  void DrawPrecacheScreen(float fraction) override;
  int GraphInit() override;

  void UpdateLoadingScreen() override;
  void SetLoadingProgress(float value, const char* label) override;
  void AddLoadingProgress(float increment, const char* label) override;

  void DrawGameFrame() override;
  void DrawMainMenuFrame() override;
  void DrawConnectingFrame() override;
  void DrawStatisticsFrame() override;
  void DrawLoadingFrame() override;
  void DrawLoadingWaitFrame() override;
  void DrawLobbyConnectFrame() override;
  void DrawCreditsFrame() override;
  bool PlayVideoFrame() override;
  void UpdateSoundListener() override;
  void RestartMenuScene() override;
  void StartCredits() override;
  void RestartStatisticsScreen() override;
  void ResetStatusBarRects() override;
  void ResetEntityScreenPoints() override;
  void DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) override;
  void LoadLensFlares() override;

  // Starts the screens' state over (tests).
  void Reset();
};

GameScreens& ProgramScreens();

}  // namespace kvz
