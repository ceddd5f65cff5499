// SDL video start and desktop services; see display.h.
#include "platform/window/display.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/cursor.h"

namespace kvz::platform {
namespace {

struct VideoState {
  bool tried = false;
  bool ready = false;
  bool display = false;
  std::string driver;
};

VideoState& VideoGlobals() {
  static VideoState state;
  return state;
}

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

std::string ChooseVideoDriver(const char* envVideoDriver, const char* display, const char* waylandDisplay) {
  if (Set(envVideoDriver) || Set(display) || Set(waylandDisplay)) return "";
  return "offscreen";
}

bool InitVideo() {
  VideoState& s = VideoGlobals();
  if (s.tried) return s.ready;
  s.tried = true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A closed window is reported as such; only a real request to end the program is a quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Drags follow the pointer outside a window only while that window holds the capture.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  std::string choice =
      ChooseVideoDriver(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (!choice.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kvz: cannot open the display (%s); running without one\n", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "kvz: cannot start SDL video: %s\n", SDL_GetError());
      return false;
    }
  }
  s.ready = true;
  const char* name = SDL_GetCurrentVideoDriver();
  s.driver = name ? name : "";
  s.display = s.driver != "offscreen" && s.driver != "dummy";
  return true;
}

bool VideoReady() { return VideoGlobals().ready; }
bool HasDisplay() { return VideoGlobals().ready && VideoGlobals().display; }

PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  PictureRect r;
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return r;
  // The side that limits the scale fills the area; the other one is rounded to whole pixels.
  const int64_t pw = pictureWidth, ph = pictureHeight, aw = areaWidth, ah = areaHeight;
  if (aw * ph <= ah * pw) {
    r.width = areaWidth;
    r.height = static_cast<int>((aw * ph + pw / 2) / pw);
  } else {
    r.height = areaHeight;
    r.width = static_cast<int>((ah * pw + ph / 2) / ph);
  }
  r.x = (areaWidth - r.width) / 2;
  r.y = (areaHeight - r.height) / 2;
  return r;
}

int GetSystemMetrics(int index) {
  if (index != kSmCxScreen && index != kSmCyScreen) return 0;
  if (!InitVideo()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return index == kSmCxScreen ? mode.w : mode.h;
}

bool ShiftKeyDown() { return VideoReady() && (SDL_GetModState() & KMOD_SHIFT) != 0; }

void ShowSystemCursor(bool show) {
  if (InitVideo()) SetCursorDisplayCount(show ? 0 : -1);
}

bool SystemCursorShown() { return VideoReady() && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

}  // namespace kvz::platform
