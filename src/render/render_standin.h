// The renderer's stand-in until the renderer core is built: the driver list enumerated from the
// graphics device layer, a device made on the main window at the chosen mode, and frames that
// clear the screen. Fonts, logos and graphics load nothing.
#pragma once

#include <memory>

#include "render/render_services.h"

namespace kvz {

class RenderStandIn : public RenderServices {
 public:
  RenderStandIn();
  ~RenderStandIn() override;

  int crInit(platform::Window* window, int forceEnumeration) override;
  const CrDriverList& crGetDriverList() override { return drivers_; }
  void crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) override;
  const CrDeviceInfo* SelectedDevice() override { return device_; }
  int crCreateDevice(int width, int height, int bitsPerPixel, int zBits, int stencilBits, int refreshRate,
                     bool windowed) override;
  bool HasDevice() override;
  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  bool crIsWindowed() override { return windowed_; }
  void crPresentWindowed() override;
  void crShutdown() override;
  int crTReleaseGroup(int32_t) override { return 0; }
  int crTGet(const char*, const char*, uint32_t) override { return -1; }
  int crGetFps() override;

  void FontInit() override {}
  int FontLoad(int, const char*, const char*, int, int) override { return 0; }
  void FontSelect(int) override {}
  void FontPreloadGlyphs(int, int) override {}
  void FontShutdown() override {}

  void ShowStartupLogos() override {}
  void DrawPrecacheScreen(float) override { Present(); }
  int GraphInit() override { return 0; }

  void crSetClearColor(uint32_t argb) override { clearColor_ = argb; }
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
  // Releases the device and forgets the window and the driver choice (tests).
  void Reset();

 private:
  // One frame: cleared to the clear colour when its alpha part is 0, then shown.
  void Present();
  void ReleaseDevice();

  struct Objects;
  std::unique_ptr<Objects> objects_;
  platform::Window* window_ = nullptr;
  CrDriverList drivers_;
  const CrDriverInfo* driver_ = nullptr;
  const CrDeviceInfo* device_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool windowed_ = true;
  uint32_t clearColor_ = 0;
  int framesPresented_ = 0;
};

RenderStandIn& StandInRenderer();

// The driver list as the renderer builds it from the device layer's enumeration: every driver
// with its devices, each device with the driver's display modes (one entry per size, its bit
// depths and refresh rates prepended as they are enumerated) and its depth-buffer formats.
// Empty when no display object can be made.
CrDriverList EnumerateDrivers();
// What EnumerateDrivers gives for the OpenGL device layer (tests).
CrDriverList StandardDriverList();

}  // namespace kvz
