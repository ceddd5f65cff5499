// The program's renderer service: see game_renderer.h.
#include "ui/screens/game_renderer.h"

#include "platform/window/window.h"
#include "render/const_mesh.h"
#include "render/font.h"
#include "render/renderer.h"
#include "render/screen_marks.h"
#include "render/view_lines.h"
#include "ui/screens/screens.h"
#include "ui/game_frame.h"
#include "world/lens_flares.h"

namespace kvz {
namespace {

// Textures asked for by folder and name, from the service and from mesh materials, through
// the texture table; a null text is an empty one.
int TextureByName(const char* folder, const char* name, uint32_t group) {
  return ::kvz::crTGet(folder ? folder : "", name ? name : "", group);
}
int MeshBumpmap(const char* folder, const char* name, uint32_t group, int mode, float scale) {
  return ::kvz::crTGetBumpmap(folder ? folder : "", name ? name : "", group, mode, scale);
}

}  // namespace

CrDriverList StandardDriverList() { return crDriverListOf(platform::gfx::DefaultDeviceDescription()); }

GameRenderer::GameRenderer() = default;
GameRenderer::~GameRenderer() = default;

int GameRenderer::crInit(platform::Window* window, int forceEnumeration) {
  SetMeshTextureSource({&TextureByName, &MeshBumpmap});
  return ::kvz::crInit(window, forceEnumeration);
}

const CrDriverList& GameRenderer::crGetDriverList() { return ::kvz::crGetDriverList(); }

void GameRenderer::crSelectDevice(const CrDriverInfo* driver, const CrDeviceInfo* device) {
  ::kvz::crSelectDevice(driver, device);
}

const CrDeviceInfo* GameRenderer::SelectedDevice() { return Cr().selectedDevice; }

int GameRenderer::crCreateDevice(int width, int height, int bitsPerPixel, int zBits, int stencilBits,
                                 int refreshRate, bool windowed) {
  return ::kvz::crCreateDevice(width, height, bitsPerPixel, static_cast<uint32_t>(zBits),
                               static_cast<uint32_t>(stencilBits), refreshRate, windowed ? 1 : 0);
}

bool GameRenderer::HasDevice() { return Cr().device.get() != nullptr; }
int GameRenderer::ScreenWidth() { return Cr().screenWidth; }
int GameRenderer::ScreenHeight() { return Cr().screenHeight; }
bool GameRenderer::crIsWindowed() { return ::kvz::crIsWindowed() != 0; }
void GameRenderer::crPresentWindowed() { ::kvz::crPresentWindowed(); }

void GameRenderer::crShutdown() {
  platform::Window* window = Cr().window;
  ::kvz::crShutdown();
  if (window != nullptr && window->IsCreated()) window->SetFullscreen(false);
}

int GameRenderer::crTReleaseGroup(int32_t groupMask) {
  return ::kvz::crTReleaseGroup(static_cast<uint32_t>(groupMask));
}

int GameRenderer::crTGet(const char* folder, const char* name, uint32_t group) {
  return TextureByName(folder, name, group);
}

int GameRenderer::crGetFps() { return ::kvz::crGetFps(); }

void GameRenderer::FontInit() { ::kvz::FontInit(); }
int GameRenderer::FontLoad(int slot, const char* folder, const char* name, int maxPages, int pageSize) {
  return ::kvz::FontLoad(slot, folder, name, maxPages, pageSize);
}
void GameRenderer::FontSelect(int slot) { ::kvz::FontSelect(slot); }
void GameRenderer::FontPreloadGlyphs(int firstCharacter, int count) { ::kvz::FontPreloadGlyphs(firstCharacter, count); }
void GameRenderer::FontShutdown() { ::kvz::FontShutdown(); }

void GameRenderer::StartLogoSequence() { ::kvz::StartLogoSequence(); }
void GameRenderer::DrawPrecacheScreen(float fraction) { ::kvz::DrawPrecacheScreen(fraction); }
int GameRenderer::GraphInit() { return ::kvz::GraphInit(); }

void GameRenderer::UpdateLoadingScreen() { ::kvz::UpdateLoadingScreen(); }
void GameRenderer::SetLoadingProgress(float value, const char* label) { ::kvz::SetLoadingProgress(value, label); }
void GameRenderer::AddLoadingProgress(float increment, const char* label) {
  ::kvz::AddLoadingProgress(increment, label);
}

void GameRenderer::crSetClearColor(uint32_t argb) { ::kvz::crSetClearColor(argb); }
void GameRenderer::DrawMainMenuFrame() { ::kvz::DrawMainMenuFrame(); }
void GameRenderer::DrawConnectingFrame() { ::kvz::DrawConnectingFrame(); }
void GameRenderer::DrawStatisticsFrame() { ::kvz::DrawStatisticsFrame(); }
void GameRenderer::DrawLoadingFrame() { ::kvz::DrawLoadingFrame(); }
void GameRenderer::DrawLoadingWaitFrame() { ::kvz::DrawLoadingWaitFrame(); }
void GameRenderer::DrawLobbyConnectFrame() { ::kvz::DrawLobbyConnectFrame(); }
void GameRenderer::DrawCreditsFrame() { ::kvz::DrawCreditsFrame(); }
bool GameRenderer::PlayVideoFrame() { return ::kvz::PlayVideoFrame(); }
void GameRenderer::UpdateSoundListener() { ::kvz::UpdateSoundListener(); }
void GameRenderer::RestartMenuScene() { ::kvz::RestartMenuScene(); }
void GameRenderer::StartCredits() { ::kvz::StartCredits(); }
void GameRenderer::RestartStatisticsScreen() { ResetStatisticsScreen(); }

// The mission frame is the interface's: the world, its overlays, the windows and the texts over
// them.
void GameRenderer::DrawGameFrame() { DrawMissionFrame(); }

void GameRenderer::DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour0, uint32_t colour1) {
  ::kvz::DrawTerrainLine(x0, z0, x1, z1, colour0, colour1);
}

void GameRenderer::LoadLensFlares() { ::kvz::LoadLensFlares(); }
void GameRenderer::ResetStatusBarRects() { ::kvz::ResetStatusBarRects(); }
void GameRenderer::ResetEntityScreenPoints() { ::kvz::ResetEntityScreenPoints(); }
int GameRenderer::EntityScreenPointCount() { return ::kvz::EntityScreenPointCount(); }
EntityScreenPoint GameRenderer::GetEntityScreenPoint(int i) {
  const EntityScreenMark& mark = GetEntityScreenMark(i);
  return {mark.x, mark.y, mark.entity};
}

void GameRenderer::Reset() {
  ResetFonts();  // the fonts' page textures and ring belong to the context that goes
  crResetContext();
  ResetScreens();
  bumpMappingEnabled = false;
  crTextureDepth = 16;
}

GameRenderer& ProgramRenderer() {
  static GameRenderer renderer;
  return renderer;
}

}  // namespace kvz
