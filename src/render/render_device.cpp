// The program's renderer service: see render_device.h.
#include "render/render_device.h"

#include "platform/window/window.h"
#include "render/const_mesh.h"
#include "render/font.h"
#include "render/renderer.h"

namespace kvz {
namespace {

// Textures asked for by folder and name, from the service and from mesh materials, through
// the texture table; a null text is an empty one.
int TextureByName(const char* folder, const char* name, uint32_t group) {
  return ::kvz::crTGet(folder ? folder : "", name ? name : "", group);
}

// Holds no state of its own; it only lets mesh materials reach the same texture table as
// RenderDevice::crTGet, so both get the same null handling.
class TextureTable final : public MeshTextureSource {
 public:
  int Get(const char* folder, const char* name, uint32_t group) override { return TextureByName(folder, name, group); }
  int GetBumpmap(const char* folder, const char* name, uint32_t group, int mode, float scale) override {
    return ::kvz::crTGetBumpmap(folder ? folder : "", name ? name : "", group, mode, scale);
  }
};

}  // namespace

// The table is built on the first call and lives until the program exits, so the pointer handed to
// SetMeshTextureSource stays valid after crInit returns.
MeshTextureSource& TextureTableSource() {
  static TextureTable table;
  return table;
}

RenderServices::RenderServices()
    : deviceLost(Cr().deviceLost),
      frameOk(Cr().frameOk),
      crTextureDepth(Cr().crTextureDepth),
      textureSizeShift(Cr().crTextureScaleShift) {}

// Builds a new list by value from the platform's default description, whereas crGetDriverList
// returns a reference to the list the renderer holds.
CrDriverList StandardDriverList() { return crDriverListOf(platform::gfx::DefaultDeviceDescription()); }

RenderDevice::RenderDevice() = default;
RenderDevice::~RenderDevice() = default;

int RenderDevice::crInit(platform::Window* window, int forceEnumeration) {
  // Installed before the renderer starts, so mesh materials have their texture source whatever
  // crInit returns.
  SetMeshTextureSource(&TextureTableSource());
  // The ::kvz:: prefix is needed here and in the other forwarding methods: inside the class the
  // plain name finds the member first, which would call itself.
  return ::kvz::crInit(window, forceEnumeration);
}

const CrDriverList& RenderDevice::crGetDriverList() { return ::kvz::crGetDriverList(); }

void RenderDevice::crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) {
  ::kvz::crSelectDevice(driver, device);
}

const CrDeviceInfo* RenderDevice::SelectedDevice() { return Cr().selectedDevice; }

// The depth and stencil sizes become unsigned on the way through, so they must be 0 or more: -1
// would arrive as 4294967295.
int RenderDevice::crCreateDevice(int width, int height, int bitsPerPixel, int zBits, int stencilBits,
                                 int refreshRate, bool windowed) {
  return ::kvz::crCreateDevice(width, height, bitsPerPixel, static_cast<uint32_t>(zBits),
                               static_cast<uint32_t>(stencilBits), refreshRate, windowed ? 1 : 0);
}

// Tells only whether the context holds a device pointer; the deviceLost flag is not looked at.
bool RenderDevice::HasDevice() { return Cr().device.get() != nullptr; }
int RenderDevice::ScreenWidth() { return Cr().screenWidth; }
int RenderDevice::ScreenHeight() { return Cr().screenHeight; }
bool RenderDevice::crIsWindowed() { return ::kvz::crIsWindowed() != 0; }
void RenderDevice::crPresentWindowed() { ::kvz::crPresentWindowed(); }

void RenderDevice::crShutdown() {
  // Fetched before the shutdown, so leaving full screen afterwards does not depend on what
  // crShutdown leaves in the context. It may be null, and the window may already be gone, hence
  // both checks below.
  platform::Window* window = Cr().window;
  ::kvz::crShutdown();
  if (window != nullptr && window->IsCreated()) window->SetFullscreen(false);
}

int RenderDevice::crTReleaseGroup(int32_t groupMask) {
  // The cast keeps the bit pattern, so a mask of -1 arrives as 0xFFFFFFFF with every group bit
  // set.
  return ::kvz::crTReleaseGroup(static_cast<uint32_t>(groupMask));
}

int RenderDevice::crTGet(const char* folder, const char* name, uint32_t group) {
  return TextureByName(folder, name, group);
}

int RenderDevice::crGetFps() { return ::kvz::crGetFps(); }

void RenderDevice::FontInit() { ::kvz::FontInit(); }
int RenderDevice::FontLoad(int slot, const char* folder, const char* name, int maxPages, int pageSize) {
  return ::kvz::FontLoad(slot, folder, name, maxPages, pageSize);
}
void RenderDevice::FontSelect(int slot) { ::kvz::FontSelect(slot); }
void RenderDevice::FontPreloadGlyphs(int firstCharacter, int count) { ::kvz::FontPreloadGlyphs(firstCharacter, count); }
void RenderDevice::FontShutdown() { ::kvz::FontShutdown(); }

void RenderDevice::crSetClearColor(uint32_t argb) { ::kvz::crSetClearColor(argb); }

void RenderDevice::Reset() {
  ResetFonts();  // the fonts' page textures and ring belong to the context that goes
  crResetContext();
  // Both settings are written after the context reset, so these values stand whatever the reset
  // puts there. The installed mesh texture source is left as it is.
  bumpMappingEnabled = false;
  crTextureDepth = 16;
}

// Every caller shares this one instance, which is constructed on the first call.
RenderDevice& ProgramRenderDevice() {
  static RenderDevice device;
  return device;
}

}  // namespace kvz
