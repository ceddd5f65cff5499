// Start-up: the interface's long-lived graphics, the logo sequence and the precaching screen;
// see screens.h.
#include <cstdio>
#include <string>

#include "base/log_manager.h"
#include "base/text_database.h"
#include "entities/entity_services.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "platform/gfx/types.h"
#include "platform/sys.h"
#include "render/cr_context.h"
#include "render/font.h"
#include "render/renderer.h"
#include "ui/screens/screen_state.h"
#include "ui/window_manager.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Interface textures (kInterfaceGroup) stay loaded across missions; the logos go with the first
// mission unload.
constexpr uint32_t kMissionGroup = 1;

constexpr const char* kMenuFolder = "data\\layout\\mainmenu";
constexpr const char* kLogoFolder = "data\\textures\\startup";
// Each of the first two logos shows for a little over this long.
constexpr uint32_t kLogoStageMs = 5000;
constexpr uint32_t kProductStage = 2;
// One frame of a 60 Hz display: a precaching frame that only moves the percent on sooner than
// this after the last one would not be seen anyway.
constexpr uint32_t kPrecacheFrameMs = 16;

struct SceneFile {
  int slot;
  const char* folder;
  const char* name;
};
constexpr SceneFile kSceneFiles[] = {
    {kMenuScene, "data\\layout\\mainmenu", "menu.ani"},
    {kStatisticsScene, "data\\layout\\statistics", "stats.ani"},
    {kLoadingBackScene, "data\\layout\\loading", "loading_b.ani"},
    {kLoadingFrontScene, "data\\layout\\loading", "loading_f.ani"},
    {kConnectingScene, "data\\layout\\connecting", "connect.ani"},
};

void DrawLogo(int texture, float x0, float y0, float x1, float y1) {
  if (texture < 0) return;  // a logo that did not load leaves its place black
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  DrawScreenQuad(xs, ys, 0xFFFFFFFFu, texture);
}

}  // namespace

int GraphInit() {
  LogGeneral("GraphInit: start\n");
  // Missing pictures leave their fonts without a texture; start-up goes on.
  crLoadFontTexture(0, "data\\layout\\font8x12");
  crLoadFontTexture(1, "data\\layout\\font10");
  crLoadFontTexture(2, "data\\layout\\font33");
  crInitFontTables();

  GameStateStruct& state = GetGameState();
  CrContext& c = Cr();
  c.crMipLevels = 1;  // the scenes' textures without mip chains
  for (const SceneFile& scene : kSceneFiles) {
    state.layoutScenes[scene.slot] = GetEntityServices().LoadPermanentAnimation(scene.folder, scene.name);
  }
  c.crMipLevels = -1;

  state.logoTexture = crTGet(kMenuFolder, CurrentLanguageIndex == 1 ? "wq_logo_ger" : "wq_logo_eng", kInterfaceGroup);
  state.noticeTexture = crTGet(kMenuFolder, "copyright", kInterfaceGroup);
  // Alpha not 0: nothing is cleared until a screen sets its own colour.
  crSetClearColor(0xFFFFFFFFu);
  GetWindowManager().RequestHideTooltip();
  LogGeneral("GraphInit: done\n");
  return 0;
}

void StartLogoSequence() {
  ScreenState& s = Screens();
  const bool german = CurrentLanguageIndex == 1;
  s.logoTextures[0] = crTGet(kLogoFolder, "tessmoor", kMissionGroup);
  s.logoTextures[1] = crTGet(kLogoFolder, "ulmbrook", kMissionGroup);
  s.logoTextures[2] = crTGet(kLogoFolder, german ? "kvz_1g" : "kvz_1", kMissionGroup);
  s.logoTextures[3] = crTGet(kLogoFolder, german ? "kvz_2g" : "kvz_2", kMissionGroup);
  s.logoStage = 0;
  s.logoStageStart = platform::GetTickCount();
  // New logos: the next precaching frame is drawn whatever the last one showed.
  Cr().shownPrecacheFrame.clear();
}

uint32_t LogoStage() { return Screens().logoStage; }

void DrawPrecacheScreen(float fraction) {
  ScreenState& s = Screens();
  // The stages follow the clock whether or not this frame is drawn, one step a frame.
  const uint32_t now = platform::GetTickCount();
  if (s.logoStage < kProductStage && now - s.logoStageStart > kLogoStageMs) {
    ++s.logoStage;
    s.logoStageStart = now;
  }
  // Beyond 0..1 (or no number at all) it shows the nearer end.
  if (!(fraction > 0.0f)) fraction = 0.0f;
  if (fraction > 1.0f) fraction = 1.0f;
  char line[256];
  const int percent = static_cast<int>(fraction * 100.0f);
  std::snprintf(line, sizeof line, "%s (%d%%)", Texts().Get("i_precaching"), percent);
  // The preload asks for a frame after every animation file, far more often than the whole
  // percent or the logo changes, and drawing and presenting a frame took about as long as
  // loading a file. A frame the same as the one on the screen (or the one left out after it),
  // with nothing presented since, is not drawn again; nor is one that only moves the percent on
  // (short of 100) within one display frame of the last one's present: the display would not
  // have shown the one before it. The time is the present's, not the start of its drawing: the
  // first frame takes tens of milliseconds (the driver readies its programs), and the next
  // percent, asked for right after it, would otherwise count as a display frame later.
  CrContext& c = Cr();
  char head[64];
  std::snprintf(head, sizeof head, "%u %d %d ", s.logoStage, ScreenW(), ScreenH());
  const std::string shown = head + std::string(line);
  if (c.device != nullptr && c.presents == c.shownPrecachePresent) {
    if (c.shownPrecacheFrame == shown) return;
    const bool onlyPercentOn = c.shownPrecacheFrame.rfind(head, 0) == 0 && percent > s.precachePercent && percent < 100;
    if (onlyPercentOn && now - s.precacheDrawnAt < kPrecacheFrameMs) {
      // Left out for the display's sake alone, it is still a frame of its own: it counts for
      // the frame rate as a drawn one does, and the same frame asked again is neither drawn
      // nor counted, as a drawn one's repeat is not. The rate (which the rules read) is thus
      // the same whichever of these frames the clock lets through.
      crCountFrame();
      c.shownPrecacheFrame = shown;
      return;
    }
  }
  crSetClearColor(0x00000000u);
  if (crBeginFrame() != 0) return;
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetStageFiltering(true);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  crSetDepth2D(0.5f);

  const float w = static_cast<float>(ScreenW());
  const float h = static_cast<float>(ScreenH());
  const float y0 = (h - 0.4f * h) / 2.0f;
  const float y1 = y0 + 0.4f * h;
  if (s.logoStage < kProductStage) {
    const float x0 = (w - 0.3f * w) / 2.0f;
    DrawLogo(s.logoTextures[s.logoStage], x0, y0, x0 + 0.3f * w, y1);
  } else {
    const float x0 = (w - 0.6f * w) / 2.0f;
    DrawLogo(s.logoTextures[2], x0, y0, x0 + 0.3f * w, y1);
    DrawLogo(s.logoTextures[3], x0 + 0.3f * w, y0, x0 + 0.6f * w, y1);
  }

  crSetRenderMode(CR_MODE_OVERLAY);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  FontSelect(kFontSlotNormal);
  FontSetScale(1.0f, 1.0f, 0.0f);
  FontSetColor(0xFFFFFFFFu);
  FontSetShadow(0x00000000u, 1, 1);
  SetStageFiltering(true);
  const float textW = FontTextWidth(line);
  const float textH = FontTextHeight(line);
  const int x = static_cast<int>(w - (textW > 0.0f ? textW : 0.0f)) / 2;
  const int y = static_cast<int>(h - 2.0f * (textH > 0.0f ? textH : 0.0f));
  FontDrawShadowedAt(x, y, line);
  const uint64_t before = c.presents;
  crEndFrame(kCrPresentUnpaced);
  if (c.presents != before) {
    c.shownPrecacheFrame = shown;
    c.shownPrecachePresent = c.presents;
    s.precachePercent = percent;
    s.precacheDrawnAt = platform::GetTickCount();
  }
}

void UnpackColorRGB(uint32_t colour, int out[3]) {
  out[0] = static_cast<int>((colour >> 16) & 0xFFu);
  out[1] = static_cast<int>((colour >> 8) & 0xFFu);
  out[2] = static_cast<int>(colour & 0xFFu);
}

}  // namespace kvz
