// What the screen files share inside the renderer: the program-wide state of the screens and the
// steps every screen frame takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/math.h"
#include "ui/screens/screens.h"

namespace kvz {

struct CreditsLine {
  std::string text;  // without its line feed (a carriage return stays)
  float width = 0.0f;
};

struct ScreenState {
  Vector3 sceneLight = kDefaultSceneLight;

  // Menu scene and credits clocks (real time in seconds).
  float menuSceneStart = 0.0f;
  bool menuSceneRestart = true;
  float creditsSceneStart = 0.0f;
  bool creditsLoadPending = true;
  bool connectPageOpen = false;

  // Credits text.
  std::vector<CreditsLine> creditsLines;
  float creditsSpeed = 0.0f;
  uint32_t creditsScrollStart = 0;
  bool creditsFinished = false;

  LoadingProgress loading;

  // Statistics screen.
  bool statisticsRestart = false;
  float statisticsStart = 0.0f;

  // Start-up logos: publisher, studio, product left and right half.
  int logoTextures[4] = {-1, -1, -1, -1};
  uint32_t logoStage = 0;
  uint32_t logoStageStart = 0;
  // The percent the last precaching frame showed, and when it was drawn (tick count).
  int precachePercent = -1;
  uint32_t precacheDrawnAt = 0;
};

ScreenState& Screens();

// Steps 1-3 of every screen frame: cleared to black, frame begun (on failure a 30 ms sleep and
// false), opaque preset, depth test off, stage 0 wrapped with point filtering.
bool BeginScreenFrame();
// The back buffer locked for reading and at once unlocked, as the screens do before presenting.
void TouchBackBuffer();
// Font slot 0 scaled to the screen (800 x 600 design), then the text preset with linear
// filtering.
void UseScreenTextState();
// Linear or point filtering of stage 0 for minification, magnification and mip levels.
void SetStageFiltering(bool linear);
// Screen width and height in pixels.
int ScreenW();
int ScreenH();
// A quad of four screen points, untextured (texture -1) or textured with coordinates 0..1, one
// colour; corners in the order top left, top right, bottom right, bottom left.
void DrawScreenQuad(const float x[4], const float y[4], uint32_t colour, int texture);
// The closed outline of a rectangle as a strip of five points, the last one `lastDy` lower
// than the first.
void DrawScreenOutline(float x0, float y0, float x1, float y1, uint32_t colour, float lastDy = 0.0f);

}  // namespace kvz
