// What the application shell, the game tick and the loaders below the interface ask of the game's
// screens: the start-up screens, the loading progress, the frame function of every screen, the
// menu scene, the credits and the statistics screen, the emptying of the frame's screen marks,
// the sound listener, the terrain lines and the lens flares. The screens
// (ui/screens/game_renderer.h) serve it; the program's start-up installs them.
#pragma once

#include <cstdint>

#include "base/service_seam.h"

namespace kvz {

class ScreenServices {
 public:
  virtual ~ScreenServices() = default;

  // Start-up screens and graphics: the logos' textures and first stage, one precaching frame
  // (fraction 0..1), the interface's long-lived graphics (0 on success).
  virtual void StartLogoSequence() = 0;
  virtual void DrawPrecacheScreen(float fraction) = 0;
  virtual int GraphInit() = 0;

  // Loading progress. Between loading steps: at most every 100 ms advances the loading
  // animation, pumps the window messages and runs one nested game tick, which draws the loading
  // screen. The value is meant to run from 0 to 1; a null label keeps the last one.
  virtual void UpdateLoadingScreen() = 0;
  virtual void SetLoadingProgress(float value, const char* label) = 0;
  virtual void AddLoadingProgress(float increment, const char* label) = 0;

  // Frames.
  virtual void DrawGameFrame() = 0;
  virtual void DrawMainMenuFrame() = 0;
  virtual void DrawConnectingFrame() = 0;
  virtual void DrawStatisticsFrame() = 0;
  virtual void DrawLoadingFrame() = 0;
  virtual void DrawLoadingWaitFrame() = 0;
  virtual void DrawLobbyConnectFrame() = 0;
  virtual void DrawCreditsFrame() = 0;
  // The cut-scene mode's frame: true while the video plays.
  virtual bool PlayVideoFrame() = 0;
  // The mission frame's listener: the sound manager's per-frame updates from the camera.
  virtual void UpdateSoundListener() = 0;
  // The next main-menu frame starts the menu scene from its first frame.
  virtual void RestartMenuScene() = 0;
  // The credits load their text on their next frame; their scene starts now.
  virtual void StartCredits() = 0;
  // The statistics screen starts over on its next frame.
  virtual void RestartStatisticsScreen() = 0;
  virtual void ResetStatusBarRects() = 0;
  virtual void ResetEntityScreenPoints() = 0;
  // A line over the ground from (x0, z0) to (x1, z1), 0.25 above it, its colour running from
  // colour0 to colour1 (0xAARRGGBB; no alpha draws faintly); nothing for 1500 units or more.
  virtual void DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) = 0;
  // The mission's lens flares (at mission load, without mip maps).
  virtual void LoadLensFlares() = 0;
};

// The installed screens; the program's own once the start-up has installed them.
inline ScreenServices& ScreenService() { return ServiceSeam<ScreenServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallScreenService(ScreenServices* screens) { ServiceSeam<ScreenServices>::Install(screens); }

}  // namespace kvz
