// What the application shell, the game tick and the loaders ask of the renderer: the display
// driver list, device creation, textures, fonts and the frame rate. The program's renderer
// (render/render_device.h) serves it with the renderer core (render/renderer.h) and the font
// slots (render/font.h); the game's screens are the interface's (ui/screens/screen_services.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/service_seam.h"
#include "platform/gfx/driver_list.h"

namespace kvz {

namespace platform {
class Window;
}

// ---------------------------------------------------------------- the driver list

// The driver list is the renderer's (platform/gfx/driver_list.h): CrDriverInfo, CrDeviceInfo,
// CrDisplayMode, CrZBufferFormat, CrDeviceDesc and CrDriverList. Positions in its lists are
// what the settings store ("ZBuffer", "RenderDepth", "Refresh").

// Texture-operation capability bits the bump-mapping check reads (the device layer's).
using platform::gfx::kTexOpCapsBumpEnvMap;
using platform::gfx::kTexOpCapsBumpEnvMapLuminance;

// True when the device can do bump environment mapping with the three texture stages the
// detail textures need.
bool SupportsBumpMapping(const CrDeviceDesc& desc);

// ---------------------------------------------------------------- the renderer

class RenderServices {
 public:
  // Binds the context flags below to the renderer context's fields (render/render_device.cpp),
  // so that this header needs nothing of the renderer above the application shell.
  RenderServices();
  virtual ~RenderServices() = default;

  // Renderer start-up for the main window (driver list, font tables, lookup tables).
  virtual int crInit(platform::Window* window, int forceEnumeration) = 0;
  virtual const CrDriverList& crGetDriverList() = 0;
  // Makes the driver and device current; afterwards SelectedDevice() describes them.
  virtual void crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) = 0;
  virtual const CrDeviceInfo* SelectedDevice() = 0;
  // Sets the mode and makes the device: 0 or a negative code for the failing step. Whether a
  // device exists afterwards is HasDevice(), which callers test instead of the result.
  virtual int crCreateDevice(int width, int height, int bitsPerPixel, int zBits, int stencilBits,
                             int refreshRate, bool windowed) = 0;
  // The renderer's current device is non-null.
  virtual bool HasDevice() = 0;
  // The current display mode in pixels.
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual bool crIsWindowed() = 0;
  virtual void crPresentWindowed() = 0;
  virtual void crShutdown() = 0;
  virtual int crTReleaseGroup(int32_t groupMask) = 0;
  virtual int crTGet(const char* folder, const char* name, uint32_t group) = 0;
  // Frames per second of the last measured second.
  virtual int crGetFps() = 0;

  // Fonts.
  virtual void FontInit() = 0;
  virtual int FontLoad(int slot, const char* folder, const char* name, int maxPages, int pageSize) = 0;
  virtual void FontSelect(int slot) = 0;
  virtual void FontPreloadGlyphs(int firstCharacter, int count) = 0;
  virtual void FontShutdown() = 0;

  // The colour buffer is cleared only when the colour's alpha part is 0.
  virtual void crSetClearColor(uint32_t argb) = 0;

  // Context flags that start-up and the main window set. All but the bump-mapping choice are
  // the renderer context's own fields (one renderer exists, whichever object is asked).
  bool& deviceLost;                // the next frame restores the surfaces
  bool& frameOk;                   // cleared on deactivation
  int32_t& crTextureDepth;         // 16 or 32; -1 until start-up sets it
  bool bumpMappingEnabled = false;  // BumpMappingEnabled
  int32_t& textureSizeShift;       // -1: textures keep their size
};

// The installed renderer; the program's own until another is installed.
inline RenderServices& Renderer() { return ServiceSeam<RenderServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallRenderer(RenderServices* renderer) { ServiceSeam<RenderServices>::Install(renderer); }

}  // namespace kvz
