// Whether the program runs with a display, decided in this one place, and the few desktop
// services around it: SDL video start, system metrics and the system cursor.
#pragma once

#include <string>

namespace kvz::platform {

// The SDL video driver to ask for: "" leaves the choice to SDL (a driver named in
// SDL_VIDEODRIVER, or a desktop found through DISPLAY or WAYLAND_DISPLAY); "offscreen" when
// there is no desktop. Null arguments are unset variables.
std::string ChooseVideoDriver(const char* envVideoDriver, const char* display, const char* waylandDisplay);

// Starts SDL video once (later calls return the first result). Without a desktop, or when the
// desktop's driver fails, it runs on the offscreen driver. SDL's own signal handlers are not
// installed: the event pump turns SIGINT, SIGTERM and SIGHUP into a close of the main window.
bool InitVideo();
bool VideoReady();
// True when windows are shown on a desktop; false on the offscreen or dummy driver.
bool HasDisplay();

// Where a picture of pw x ph pixels lies when it is shown as large as it fits on an area of
// aw x ah pixels keeping its aspect, centred (the bars left over are black): a 640 x 480 game on
// a 1920 x 1080 screen fills 1440 x 1080 from x 240. An empty picture or area gives an empty
// rectangle at 0, 0.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

// System metrics by their conventional indices. The window frame and caption metrics are 0:
// our windows' client areas start at their corners. The screen size is the desktop's.
constexpr int kSmCxScreen = 0;
constexpr int kSmCyScreen = 1;
constexpr int kSmCyCaption = 4;
constexpr int kSmCxDlgFrame = 7;
constexpr int kSmCyDlgFrame = 8;
int GetSystemMetrics(int index);

// Whether a Shift key is held now. The keyboard state is known only once video runs; before
// that it reads as released.
bool ShiftKeyDown();

// Shows or hides the system's mouse cursor over our windows (the game draws its own): the
// display count of platform/window/cursor.h becomes 0 or -1.
void ShowSystemCursor(bool show);
bool SystemCursorShown();

}  // namespace kvz::platform
