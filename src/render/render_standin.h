// The renderer service the program runs with: the driver list, device, textures, fonts and
// frame bracket come from the renderer core; the screens and logos not built yet draw nothing
// but a cleared frame.
#pragma once

#include "render/render_services.h"

namespace kvz {

class RenderStandIn : public RenderServices {
 public:
  RenderStandIn();
  ~RenderStandIn() override;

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

  void ShowStartupLogos() override {}
  void DrawPrecacheScreen(float) override { Present(); }
  // Loads the three built-in font pictures and rebuilds the font tables. 0.
  int GraphInit() override;

  void crSetClearColor(uint32_t argb) override;
  void DrawGameFrame() override { Present(); }
  void DrawMainMenuFrame() override { Present(); }
  void DrawStatisticsFrame() override { Present(); }
  void DrawLoadingFrame() override { Present(); }
  void DrawLoadingWaitFrame() override { Present(); }
  void DrawLobbyConnectFrame() override { Present(); }
  void DrawCreditsFrame() override { Present(); }
  void PlayVideoFrame() override { Present(); }
  void UpdateSoundListener() override {}
  void RestartMenuScene() override {}
  void ResetStatusBarRects() override {}
  void ResetEntityScreenPoints() override {}

  // Frames shown since the device was made (tests).
  int FramesPresented() const { return framesPresented_; }
  // Starts the renderer context and the fonts over: no device, window, driver list, choice or
  // font (tests).
  void Reset();

 private:
  // One frame: cleared to the clear colour when its alpha part is 0, then shown.
  void Present();

  int framesPresented_ = 0;
};

RenderStandIn& StandInRenderer();

// The driver list the renderer enumerates on the OpenGL device layer: every driver with a
// hardware device, each device with its display modes, depth-buffer and texture formats, every
// list in the renderer's order (each item put at the head as it is reported) (tests).
CrDriverList StandardDriverList();

}  // namespace kvz
