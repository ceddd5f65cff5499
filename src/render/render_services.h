// What the application shell and the game tick ask of the renderer: the display driver list,
// device creation, fonts, the start-up screens and the frame function of every screen. The
// renderer implements it; until then a stand-in does the least each call needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz {

namespace platform {
class Window;
}

// ---------------------------------------------------------------- the driver list

// A depth-buffer format of a device: its depth bits and the stencil bits among them.
struct CrZBufferFormat {
  uint32_t zBufferBitDepth = 0;
  uint32_t stencilBitDepth = 0;
};

struct CrDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> bitDepths;     // in the renderer's list order
  std::vector<uint32_t> refreshRates;  // in the renderer's list order
};

// Texture-operation capability bits the bump-mapping check reads.
constexpr uint32_t kTexOpCapsBumpEnvMap = 0x00200000;
constexpr uint32_t kTexOpCapsBumpEnvMapLuminance = 0x00400000;

struct CrDeviceDesc {
  uint32_t textureOpCaps = 0;
  uint16_t maxSimultaneousTextures = 0;
};

struct CrDeviceInfo {
  std::string name;  // "Direct3D HAL" for the hardware device
  std::vector<CrZBufferFormat> zBufferFormats;
  std::vector<CrDisplayMode> modes;
  CrDeviceDesc desc;
};

struct CrDriverInfo {
  std::string name;
  std::string description;
  std::vector<CrDeviceInfo> devices;
};

// Positions in these lists are what the settings store ("ZBuffer", "RenderDepth", "Refresh").
using CrDriverList = std::vector<CrDriverInfo>;

// True when the device can do bump environment mapping with the three texture stages the
// detail textures need.
bool SupportsBumpMapping(const CrDeviceDesc& desc);

// ---------------------------------------------------------------- the renderer

class RenderServices {
 public:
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

  // Start-up screens and graphics.
  virtual void ShowStartupLogos() = 0;
  virtual void DrawPrecacheScreen(float fraction) = 0;
  // 0 on success.
  virtual int GraphInit() = 0;

  // Frames. The colour buffer is cleared only when the colour's alpha part is 0.
  virtual void crSetClearColor(uint32_t argb) = 0;
  virtual void DrawGameFrame() = 0;
  virtual void DrawMainMenuFrame() = 0;
  virtual void DrawStatisticsFrame() = 0;
  virtual void DrawLoadingFrame() = 0;
  virtual void DrawLoadingWaitFrame() = 0;
  virtual void DrawLobbyConnectFrame() = 0;
  virtual void DrawCreditsFrame() = 0;
  virtual void PlayVideoFrame() = 0;
  virtual void UpdateSoundListener() = 0;
  virtual void RestartMenuScene() = 0;
  virtual void ResetStatusBarRects() = 0;
  virtual void ResetEntityScreenPoints() = 0;

  // Context flags that start-up and the main window set.
  bool deviceLost = false;  // the next frame restores the surfaces
  bool frameOk = false;     // cleared on deactivation
  int32_t crTextureDepth = 16;
  bool bumpMappingEnabled = false;  // BumpMappingEnabled
  int32_t textureSizeShift = -1;    // -1: textures keep their size
};

// The installed renderer; the stand-in until one is installed.
RenderServices& Renderer();
// Installs a renderer (not owned); null puts the stand-in back.
void InstallRenderer(RenderServices* renderer);

}  // namespace kvz
