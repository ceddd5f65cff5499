// Loading progress with its nested ticks, the end-of-mission overlays and the cut-scene frame;
// see screens.h.
#include "base/text_database.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "platform/gfx/types.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/font.h"
#include "render/renderer.h"
#include "sound/sound_services.h"
#include "ui/screens/screen_state.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// The loading screen moves on at most this often, however often the loaders report.
constexpr uint32_t kLoadingStepMs = 100;
// The end tint fades in over this many seconds of game time.
constexpr float kEndTintSeconds = 4.0f;

// One set per outcome, colours as 0xAARRGGBB; the key is looked up in the text database at each
// draw.
struct EndOverlayColours {
  ArgbColor fill;
  ArgbColor outline;
  ArgbColor text;
  const char* key;
};
constexpr EndOverlayColours kLost = {0xE0480000u, 0xFFC04444u, 0xFFFF4444u, "i_mislost"};
constexpr EndOverlayColours kWon = {0xE0004800u, 0xFF44C044u, 0xFF44FF44u, "i_misaccomp"};

void SetLabel(const char* label) {
  if (label != nullptr) Screens().loading.label = label;
}

void DrawEndOverlay(bool lost) {
  const EndOverlayColours& colours = lost ? kLost : kWon;
  FontSelect(kFontSlotMenu);
  FontSetScale(1.0f, 1.0f, 0.0f);
  // With the depth test off, nothing already drawn in the world can hide the overlay; it is turned
  // on again at the end.
  SetCachedRenderState(gfx::kRsZEnable, 0);
  crSetTexture(-1, 0);
  const float w = static_cast<float>(ScreenW());
  const float h = static_cast<float>(ScreenH());

  // The tint multiplies the picture.
  const float t = GetFrameState().GameTime() - GetGameTickState().missionEnd.endTime;
  // Each channel of the picture is scaled by the tint's, so white changes nothing and a zero
  // channel goes black; the tint's alpha plays no part.
  crSetBlend(gfx::kBlendDestColor, gfx::kBlendZero);
  {
    const float xs[4] = {-0.5f, w - 0.5f, w - 0.5f, -0.5f};
    const float ys[4] = {-0.5f, -0.5f, h - 0.5f, h - 0.5f};
    DrawScreenQuad(xs, ys, MissionEndTint(lost, t), -1);
  }

  const char* text = Texts().Get(colours.key);
  const float measuredW = FontTextWidth(text);
  const float measuredH = FontTextHeight(text);
  // A negative or NaN width becomes 0 here, since converting NaN to int is undefined.
  const int textW = measuredW > 0.0f ? static_cast<int>(measuredW) : 0;
  const int textH = measuredH > 0.0f ? static_cast<int>(measuredH) : 0;
  // On a 1024 pixel wide screen a 200 pixel text starts at 412, and its box runs from 401 to 623
  // before the half-pixel shift. Text wider than the screen starts at 0.
  const int x = ScreenW() > textW ? (ScreenW() - textW) / 2 : 0;
  const int y = ScreenH() / 4;

  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  crSetAlphaOp(gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, 0);
  const float x0 = static_cast<float>(x - 11) - 0.5f;
  const float y0 = static_cast<float>(y - 11) - 0.5f;
  const float x1 = static_cast<float>(x + textW + 11) - 0.5f;
  const float y1 = static_cast<float>(y + textH + 11) - 0.5f;
  {
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    DrawScreenQuad(xs, ys, colours.fill, -1);
  }
  DrawScreenOutline(x0, y0, x1, y1, colours.outline);

  crSetRenderMode(CR_MODE_OVERLAY);
  FontSetShadow(0xFF000000u, 1, 1);
  FontSetColor(colours.text);
  FontDrawShadowedAt(x, y, text);

  // What the rest of the frame finds.
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendZero);
  SetCachedRenderState(gfx::kRsZEnable, 1);
}

}  // namespace

LoadingProgress& GetLoadingProgress() { return Screens().loading; }

void UpdateLoadingScreen() {
  LoadingProgress& progress = Screens().loading;
  const uint32_t now = platform::GetTickCount();
  // The unsigned difference survives the tick count's wrap: from 0xFFFFFFF0 to 0x54 it is still
  // 100.
  if (now - progress.lastStep < kLoadingStepMs) return;
  // Stamped before the nested tick, so a call made from inside that tick within 100 ms returns at
  // once instead of nesting deeper.
  progress.lastStep = now;
  ++progress.animationFrame;
  const ConstAnim* back = GetGameState().layoutScenes[kLoadingBackScene];
  if (back != nullptr && progress.animationFrame >= static_cast<uint32_t>(back->frame_count())) {
    progress.animationFrame = 0;
  }
  PumpAndTick();
}

void SetLoadingProgress(float value, const char* label) {
  LoadingProgress& progress = Screens().loading;
  progress.lastStep = platform::GetTickCount();
  progress.value = value;
  SetLabel(label);
}

void AddLoadingProgress(float increment, const char* label) {
  // Added even when the step below is skipped, so quick small increments add up and show at the
  // next step.
  Screens().loading.value += increment;
  SetLabel(label);
  UpdateLoadingScreen();
}

uint32_t MissionEndTint(bool lost, float seconds) {
  // The negated test also sends NaN here, keeping it out of the integer conversion below.
  if (!(seconds < kEndTintSeconds)) return lost ? 0x80FF0000u : 0x8000FF00u;
  // After 1 second the share is 191.25, so k is 0xBF and the lost tint is 0x80FFBFBF; at 0 it is
  // 0x80FFFFFF.
  float share = (1.0f - seconds / kEndTintSeconds) * 255.0f;
  // Negative seconds would give more than 255 and spill k into the neighbouring channel.
  if (share > 255.0f) share = 255.0f;
  const uint32_t k = static_cast<uint32_t>(share);
  return lost ? 0x80FF0000u | (k << 8) | k : 0x8000FF00u | (k << 16) | k;
}

void DrawMissionLostOverlay() { DrawEndOverlay(true); }
void DrawMissionAccomplishedOverlay() { DrawEndOverlay(false); }

bool PlayVideoFrame() {
  const bool playing = Sound().VideoUpdate();
  // Any false from VideoUpdate, whatever its cause, releases the scenario.
  if (!playing) GetGameState().scenario.exec = true;
  return playing;
}

}  // namespace kvz
