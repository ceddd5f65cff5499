// The frames of the menu-type screens: main menu, connection, loading, lobby hand-over and
// credits, each over its layout scene; see screens.h.
#include <cstdio>
#include <string>

#include "app/game_app.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "net/game_net_services.h"
#include "platform/gfx/types.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/font.h"
#include "render/renderer.h"
#include "sound/sound_services.h"
#include "ui/input_handler.h"
#include "ui/screens/screen_state.h"
#include "ui/window_manager.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// The main menu's scene and the credits' play their first 51 frames once, then loop the rest.
constexpr int kMenuIntroFrames = 50;
// The connecting scene shows one frame every 64 ms of the tick count.
constexpr uint32_t kConnectingFrameMs = 64;

constexpr ArgbColor kWhite = 0xFFFFFFFFu;
constexpr ArgbColor kLoadingLabel = 0xBB88BB88u;

// Panels of the main menu in a 1024 x 768 design space: x0, y0, x1, y1.
struct PanelRect {
  float x0, y0, x1, y1;
};
constexpr PanelRect kSetupScreenPanels[] = {{28, 85, 587, 427}, {601, 85, 993, 671}, {28, 444, 587, 651}};
constexpr PanelRect kConnectPagePanel = {403, 118, 831, 652};
constexpr PanelRect kConnectPageButtons[] = {
    {403, 668, 608, 698}, {180, 668, 385, 698}, {626, 669, 831, 698}, {403, 71, 607, 101}};
constexpr ArgbColor kPanelFill = 0x80000000u;
constexpr ArgbColor kPanelOutline = 0xFF00FF00u;
constexpr ArgbColor kButtonFill = 0x88008800u;
constexpr ArgbColor kButtonOutline = 0xFF00BB00u;

constexpr float kCreditsScrollSpeed = 48.0f;
// The key code the credits press and release when they have run through: Escape.
constexpr int kEscapeKey = 1;

const ConstAnim* Scene(int slot) { return GetGameState().layoutScenes[slot]; }

// Intro-and-loop frame of a scene that started at `start` (real time).
int IntroLoopFrame(const ConstAnim* scene, float start) {
  if (scene == nullptr) return 0;
  const float t = GetFrameState().RealTime() - start;
  const int f = t > 0.0f ? static_cast<int>(kSceneFramesPerSecond * t) : 0;
  return LoopedSceneFrame(f, kMenuIntroFrames, scene->frame_count());
}

void DrawPanel(const PanelRect& r, ArgbColor fill, ArgbColor outline) {
  const float sx = static_cast<float>(ScreenW()) / 1024.0f;
  const float sy = static_cast<float>(ScreenH()) / 768.0f;
  const float x0 = static_cast<float>(static_cast<int>(sx * r.x0)) - 0.5f;
  const float y0 = static_cast<float>(static_cast<int>(sy * r.y0)) - 0.5f;
  const float x1 = static_cast<float>(static_cast<int>(sx * r.x1)) - 0.5f;
  const float y1 = static_cast<float>(static_cast<int>(sy * r.y1)) - 0.5f;
  crSetDepth2D(0.5f);
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  DrawScreenQuad(xs, ys, fill, -1);
  // The strip ends one pixel above where it began, so that the corner pixel is drawn.
  DrawScreenOutline(x0, y0, x1, y1, outline, -1.0f);
}

// The states of the logo and notice quads.
void UseLogoStates() {
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetStageFiltering(true);
  crSetDepth2D(0.5f);
}

// The build's date and time in a panel at the top left.
void DrawVersionOverlay() {
  char line[96];
  std::snprintf(line, sizeof line, "Core last compiled %s %s", __DATE__, __TIME__);
  crSetRenderMode(CR_MODE_OVERLAY);
  crSetDepth2D(0.5f);
  FontSelect(kFontSlotNormal);
  FontSetScale(1.0f, 1.0f, 0.0f);
  const float w = FontTextWidth(line) > 0.0f ? FontTextWidth(line) : 0.0f;
  const float h = FontTextHeight(line) > 0.0f ? FontTextHeight(line) : 0.0f;
  const float xs[4] = {7.5f, w + 16.5f, w + 16.5f, 7.5f};
  const float ys[4] = {7.5f, 7.5f, h + 16.5f, h + 16.5f};
  DrawScreenQuad(xs, ys, kPanelFill, -1);
  DrawScreenOutline(7.5f, 7.5f, w + 16.5f, h + 16.5f, kPanelOutline);
  FontSetColor(kWhite);
  FontDrawAt(12, 12, line);
}

void DrawLogoAndNotice() {
  const GameStateStruct& state = GetGameState();
  const float w = static_cast<float>(ScreenW());
  const float h = static_cast<float>(ScreenH());
  if (state.logoTexture >= 0) {
    UseLogoStates();
    const float top = 0.3f * h;
    const float bottom = top + 0.0875f * w;
    const float xs[4] = {0.5f * w, 0.85f * w, 0.85f * w, 0.5f * w};
    const float ys[4] = {top, top, bottom, bottom};
    DrawScreenQuad(xs, ys, kWhite, state.logoTexture);
  }
  if (state.noticeTexture >= 0) {
    UseLogoStates();
    const CrTexture* notice = crTGetTexture(state.noticeTexture);
    // The notice keeps its aspect ratio in the bottom-left corner.
    const float right = notice != nullptr && notice->height > 0
                            ? 0.08f * h * static_cast<float>(notice->width) / static_cast<float>(notice->height)
                            : 0.0f;
    const float xs[4] = {0.0f, right, right, 0.0f};
    const float ys[4] = {0.92f * h, 0.92f * h, h, h};
    DrawScreenQuad(xs, ys, kWhite, state.noticeTexture);
  }
}

// The loading screens: background at the animation frame, foreground at the progress, label.
void DrawLoadingScreen(ArgbColor labelColour) {
  if (!BeginScreenFrame()) return;
  LoadingProgress& progress = GetLoadingProgress();
  const ConstAnim* back = Scene(kLoadingBackScene);
  const ConstAnim* front = Scene(kLoadingFrontScene);
  const int backFrame = back != nullptr && back->frame_count() > 0
                            ? static_cast<int>(progress.animationFrame % static_cast<uint32_t>(back->frame_count()))
                            : 0;
  DrawSceneView(back, backFrame);
  // A value outside 0..1 (or none at all) is drawn, and kept, as the nearer end.
  float value = progress.value;
  if (!(value > 0.0f)) value = 0.0f;
  if (value > 1.0f) value = 1.0f;
  progress.value = value;
  const int frontFrame =
      front != nullptr && front->frame_count() > 0 ? static_cast<int>(static_cast<float>(front->frame_count() - 1) * value) : 0;
  DrawSceneView(front, frontFrame);
  UseScreenTextState();
  FontSetColor(labelColour);
  FontDrawAt(ScreenW() / 32, ScreenH() / 32, progress.label.c_str());
  TouchBackBuffer();
  crEndFrame(kCrPresentUnpaced);
}

// The connecting scene runs on the tick count, not from when its screen opened.
void DrawConnectingScene() {
  const ConstAnim* scene = Scene(kConnectingScene);
  const int frames = scene != nullptr ? scene->frame_count() : 0;
  const uint32_t slot = platform::GetTickCount() / kConnectingFrameMs;
  DrawSceneView(scene, frames > 0 ? static_cast<int>(slot % static_cast<uint32_t>(frames)) : 0);
}

// Reads the credits of the language; false when there are none.
bool LoadCreditsFile() {
  const char* path = CurrentLanguageIndex == 0   ? "data\\texts\\credits.e"
                     : CurrentLanguageIndex == 1 ? "data\\texts\\credits.g"
                                                 : nullptr;
  if (path == nullptr) return false;
  std::string text;
  if (FileSystem().ReadWholeFile(path, text) != PackedFileSystem::WholeRead::kRead) return false;
  Sound().PlayMusic("credits.mp3", 0.0f, false);
  LoadCreditsText(text.c_str());
  SetCreditsScrollSpeed(kCreditsScrollSpeed);
  StartCreditsScroll();
  return true;
}

}  // namespace

void RestartMenuScene() { Screens().menuSceneRestart = true; }

void StartCredits() {
  Screens().creditsLoadPending = true;
  Screens().creditsSceneStart = GetFrameState().RealTime();
}

bool& NetworkConnectPageOpen() { return Screens().connectPageOpen; }

void DrawMainMenuFrame() {
  ScreenState& screens = Screens();
  const FrameState& frame = GetFrameState();
  if (screens.menuSceneRestart) {
    screens.menuSceneRestart = false;
    screens.menuSceneStart = frame.RealTime();
  }
  if (!BeginScreenFrame()) return;
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  const ConstAnim* scene = Scene(kMenuScene);
  DrawSceneView(scene, IntroLoopFrame(scene, screens.menuSceneStart));
  if (scene != nullptr) DrawMenuBars();
  TouchBackBuffer();
  GetWindowManager().UpdateGameCursor();
  if (GetGameState().displayToggle) DrawVersionOverlay();
  DrawLogoAndNotice();
  GameNetServices& net = ProgramNet();
  const bool setupScreen = net.SetupScreenExists();
  if (setupScreen && net.SetupScreenShown()) {
    for (const PanelRect& panel : kSetupScreenPanels) DrawPanel(panel, kPanelFill, kPanelOutline);
  }
  if (screens.connectPageOpen) {
    DrawPanel(kConnectPagePanel, kPanelFill, kPanelOutline);
    for (const PanelRect& button : kConnectPageButtons) DrawPanel(button, kButtonFill, kButtonOutline);
  }
  if (setupScreen) net.DrawSetupScreenMessages(frame.GameTime());
  GetWindowManager().DrawAll();
  GetWindowManager().DrawCursor(frame.RealStep());
  crEndFrame(1);
}

void DrawConnectingFrame() {
  if (!BeginScreenFrame()) return;
  DrawConnectingScene();
  UseScreenTextState();
  FontSetColor(kWhite);
  FontDrawAt(ScreenW() / 32, ScreenH() / 32, Texts().Get("i_con_heading"));
  TouchBackBuffer();
  crEndFrame(1);
}

void DrawLoadingFrame() { DrawLoadingScreen(kLoadingLabel); }
void DrawLoadingWaitFrame() { DrawLoadingScreen(kWhite); }

void DrawLobbyConnectFrame() {
  if (!BeginScreenFrame()) return;
  DrawConnectingScene();
  UseScreenTextState();
  const char* text = Texts().Get("i_lobbycon");
  const float width = FontTextWidth(text);
  const int w = width > 0.0f ? static_cast<int>(width) : 0;
  const int x = ScreenW() > w ? (ScreenW() - w) / 2 : 0;
  const int y = ScreenH() / 4;
  FontSetColor(0xFF000000u);
  FontDrawAt(x, y, text);
  FontSetColor(kWhite);
  FontDrawAt(x, y, text);
  TouchBackBuffer();
  crEndFrame(1);
}

void DrawCreditsFrame() {
  ScreenState& screens = Screens();
  if (!BeginScreenFrame()) return;
  if (screens.creditsLoadPending) {
    if (!LoadCreditsFile()) {
      // Tried again next frame; the frame begun is still shown.
      crEndFrame(1);
      return;
    }
    screens.creditsLoadPending = false;
  }
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  const ConstAnim* scene = Scene(kMenuScene);
  DrawSceneView(scene, IntroLoopFrame(scene, screens.creditsSceneStart));
  TouchBackBuffer();
  DrawCreditsText();
  if (CreditsTextFinished()) {
    // Leaves the credits as the player's Escape does.
    if (InputHandler* input = MainWindowInput()) {
      input->OnKey(kEscapeKey, 1);
      input->OnKey(kEscapeKey, 0);
    }
  }
  crEndFrame(1);
}

}  // namespace kvz
