// What the application shell, the game tick and the loaders ask of the renderer: the display
// driver list, device creation, fonts, the start-up screens, the loading progress and the frame
// function of every screen. The program's renderer (ui/screens/game_renderer.h) serves it with the
// renderer core (render/renderer.h), the font slots (render/font.h) and the screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/service_seam.h"
#include "render/cr_context.h"
#include "render/cr_driver_list.h"

namespace kvz {

namespace platform {
class Window;
}

// ---------------------------------------------------------------- the driver list

// The driver list is the renderer's own (render/cr_driver_list.h): CrDriverInfo, CrDeviceInfo,
// CrDisplayMode, CrZBufferFormat, CrDeviceDesc and CrDriverList. Positions in its lists are
// what the settings store ("ZBuffer", "RenderDepth", "Refresh").

// Texture-operation capability bits the bump-mapping check reads (the device layer's).
using platform::gfx::kTexOpCapsBumpEnvMap;
using platform::gfx::kTexOpCapsBumpEnvMapLuminance;

// True when the device can do bump environment mapping with the three texture stages the
// detail textures need.
bool SupportsBumpMapping(const CrDeviceDesc& desc);

// ---------------------------------------------------------------- the renderer

class Entity;

// An entity's place on the screen in this frame's drawing, in pixels.
struct EntityScreenPoint {
  int16_t x = 0;
  int16_t y = 0;
  Entity* entity = nullptr;
};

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

  // Frames. The colour buffer is cleared only when the colour's alpha part is 0.
  virtual void crSetClearColor(uint32_t argb) = 0;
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
  // The frame's entity screen points (where the drawing put each entity's marker), which the
  // hover picking falls back to: their count, and entry i (no entity outside the table).
  virtual int EntityScreenPointCount() = 0;
  virtual EntityScreenPoint GetEntityScreenPoint(int i) = 0;
  // A line over the ground from (x0, z0) to (x1, z1), 0.25 above it, its colour running from
  // colour0 to colour1 (0xAARRGGBB; no alpha draws faintly); nothing for 1500 units or more.
  virtual void DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) = 0;
  // The mission's lens flares (at mission load, without mip maps).
  virtual void LoadLensFlares() = 0;

  // Context flags that start-up and the main window set. All but the bump-mapping choice are
  // the renderer context's own fields (one renderer exists, whichever object is asked).
  bool& deviceLost = Cr().deviceLost;             // the next frame restores the surfaces
  bool& frameOk = Cr().frameOk;                   // cleared on deactivation
  int32_t& crTextureDepth = Cr().crTextureDepth;  // 16 or 32; -1 until start-up sets it
  bool bumpMappingEnabled = false;                // BumpMappingEnabled
  int32_t& textureSizeShift = Cr().crTextureScaleShift;  // -1: textures keep their size
};

// The installed renderer; the program's own until another is installed.
inline RenderServices& Renderer() { return ServiceSeam<RenderServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallRenderer(RenderServices* renderer) { ServiceSeam<RenderServices>::Install(renderer); }

}  // namespace kvz
