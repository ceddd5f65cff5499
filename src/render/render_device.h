// The renderer service the program runs with: the driver list, device, textures, fonts and frame
// rate come straight from the renderer core (render/renderer.h) and the font slots
// (render/font.h).
#pragma once

#include "render/render_services.h"

namespace kvz {

class MeshTextureSource;

// The renderer's texture table as the meshes' texture source: the one the device gives the
// meshes when it starts (tests that draw models give it too).
MeshTextureSource& TextureTableSource();

class RenderDevice : public RenderServices {
 public:
  RenderDevice();
  ~RenderDevice() override;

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

  void crSetClearColor(uint32_t argb) override;

  // Starts the renderer context and the fonts over: no device, window, driver list, choice or
  // font (tests).
  void Reset();
};

RenderDevice& ProgramRenderDevice();

// The driver list the renderer enumerates on the OpenGL device layer: every driver with a
// hardware device, each device with its display modes, depth-buffer and texture formats, every
// list in the renderer's order (each item put at the head as it is reported) (tests).
CrDriverList StandardDriverList();

}  // namespace kvz
