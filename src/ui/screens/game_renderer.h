// The renderer service the program runs with: the driver list, device, textures and fonts come
// from the renderer core, the start-up, loading, menu, credits and statistics screens from their
// own files. The mission frame is drawn by the interface, which owns the windows and texts it
// ends with.
#pragma once

#include "render/render_services.h"

namespace kvz {

class GameRenderer : public RenderServices {
 public:
  GameRenderer();
  ~GameRenderer() override;

  int crInit(platform::Window* window, int forceEnumeration) override;
  const CrDriverList& crGetDriverList() override;
  void crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) override;
  const CrDeviceInfo* SelectedDevice() override;
  int crCreateDevice(int width, int height, int bitsPerPixel, int zBits, int stencilBits, int refreshRate,
                     bool windowed) override;
  bool HasDevice() override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  bool crIsWindowed() override;
  void crPresentWindowed() override;
  void crShutdown() override;
  int crTReleaseGroup(int32_t groupMask) override;
  int crTGet(const char* folder, const char* name, uint32_t group) override;
  int crGetFps() override;

  void FontInit() override;
  int FontLoad(int slot, const char* folder, const char* name, int maxPages, int pageSize) override;
  void FontSelect(int slot) override;
  void FontPreloadGlyphs(int firstCharacter, int count) override;
  void FontShutdown() override;

  void StartLogoSequence() override;
  void DrawPrecacheScreen(float fraction) override;
  int GraphInit() override;

  void UpdateLoadingScreen() override;
  void SetLoadingProgress(float value, const char* label) override;
  void AddLoadingProgress(float increment, const char* label) override;

  void crSetClearColor(uint32_t argb) override;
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
  int EntityScreenPointCount() override;
  EntityScreenPoint GetEntityScreenPoint(int i) override;
  void DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) override;
  void LoadLensFlares() override;

  // Starts the renderer context, the fonts and the screens over: no device, window, driver
  // list, choice, font or screen state (tests).
  void Reset();
};

GameRenderer& ProgramRenderer();

// The driver list the renderer enumerates on the OpenGL device layer: every driver with a
// hardware device, each device with its display modes, depth-buffer and texture formats, every
// list in the renderer's order (each item put at the head as it is reported) (tests).
CrDriverList StandardDriverList();

}  // namespace kvz
