// The renderer service: see render_standin.h.
#include "render/render_standin.h"

#include "platform/window/window.h"
#include "render/const_mesh.h"
#include "render/font.h"
#include "render/renderer.h"

namespace kvz {
namespace {

RenderServices*& Installed() {
  static RenderServices* installed = nullptr;
  return installed;
}

// Textures asked for by folder and name, from the service and from mesh materials, through
// the texture table; a null text is an empty one.
int TextureByName(const char* folder, const char* name, uint32_t group) {
  return ::kvz::crTGet(folder ? folder : "", name ? name : "", group);
}
int MeshBumpmap(const char* folder, const char* name, uint32_t group, int mode, float scale) {
  return ::kvz::crTGetBumpmap(folder ? folder : "", name ? name : "", group, mode, scale);
}

}  // namespace

bool SupportsBumpMapping(const CrDeviceDesc& desc) {
  const uint32_t both = kTexOpCapsBumpEnvMap | kTexOpCapsBumpEnvMapLuminance;
  return (desc.textureOpCaps & both) == both && desc.maxSimultaneousTextures >= 3;
}

CrDriverList StandardDriverList() { return crDriverListOf(platform::gfx::DefaultDeviceDescription()); }

RenderStandIn::RenderStandIn() = default;
RenderStandIn::~RenderStandIn() = default;

int RenderStandIn::crInit(platform::Window* window, int forceEnumeration) {
  SetMeshTextureSource({&TextureByName, &MeshBumpmap});
  return ::kvz::crInit(window, forceEnumeration);
}

const CrDriverList& RenderStandIn::crGetDriverList() { return ::kvz::crGetDriverList(); }

void RenderStandIn::crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) {
  ::kvz::crSelectDevice(driver, device);
}

const CrDeviceInfo* RenderStandIn::SelectedDevice() { return Cr().selectedDevice; }

int RenderStandIn::crCreateDevice(int width, int height, int bitsPerPixel, int zBits, int stencilBits,
                                  int refreshRate, bool windowed) {
  const int result = ::kvz::crCreateDevice(width, height, bitsPerPixel, static_cast<uint32_t>(zBits),
                                           static_cast<uint32_t>(stencilBits), refreshRate, windowed ? 1 : 0);
  if (result == 0) framesPresented_ = 0;
  return result;
}

bool RenderStandIn::HasDevice() { return Cr().device.get() != nullptr; }
int RenderStandIn::ScreenWidth() { return Cr().screenWidth; }
int RenderStandIn::ScreenHeight() { return Cr().screenHeight; }
bool RenderStandIn::crIsWindowed() { return ::kvz::crIsWindowed() != 0; }
void RenderStandIn::crPresentWindowed() { ::kvz::crPresentWindowed(); }

void RenderStandIn::crShutdown() {
  platform::Window* window = Cr().window;
  ::kvz::crShutdown();
  if (window != nullptr && window->IsCreated()) window->SetFullscreen(false);
}

int RenderStandIn::crTReleaseGroup(int32_t groupMask) {
  return ::kvz::crTReleaseGroup(static_cast<uint32_t>(groupMask));
}

int RenderStandIn::crTGet(const char* folder, const char* name, uint32_t group) {
  return TextureByName(folder, name, group);
}

int RenderStandIn::crGetFps() { return ::kvz::crGetFps(); }

void RenderStandIn::FontInit() { ::kvz::FontInit(); }
int RenderStandIn::FontLoad(int slot, const char* folder, const char* name, int maxPages, int pageSize) {
  return ::kvz::FontLoad(slot, folder, name, maxPages, pageSize);
}
void RenderStandIn::FontSelect(int slot) { ::kvz::FontSelect(slot); }
void RenderStandIn::FontPreloadGlyphs(int firstCharacter, int count) { ::kvz::FontPreloadGlyphs(firstCharacter, count); }
void RenderStandIn::FontShutdown() { ::kvz::FontShutdown(); }

int RenderStandIn::GraphInit() {
  // Results not checked: a missing font picture leaves that font without a texture.
  crLoadFontTexture(0, "data\\layout\\font8x12");
  crLoadFontTexture(1, "data\\layout\\font10");
  crLoadFontTexture(2, "data\\layout\\font33");
  crInitFontTables();
  return 0;
}

void RenderStandIn::crSetClearColor(uint32_t argb) { ::kvz::crSetClearColor(argb); }

void RenderStandIn::Present() {
  if (crBeginFrame() != 0) return;
  if (crEndFrame(1) == 0) ++framesPresented_;
}

void RenderStandIn::Reset() {
  ResetFonts();  // the fonts' page textures and ring belong to the context that goes
  crResetContext();
  framesPresented_ = 0;
  bumpMappingEnabled = false;
  crTextureDepth = 16;
}

RenderStandIn& StandInRenderer() {
  static RenderStandIn standIn;
  return standIn;
}

RenderServices& Renderer() {
  RenderServices* installed = Installed();
  return installed ? *installed : StandInRenderer();
}

void InstallRenderer(RenderServices* renderer) { Installed() = renderer; }

}  // namespace kvz
