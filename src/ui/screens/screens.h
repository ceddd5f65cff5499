// The screens of every application mode but the mission: the main menu, connection, loading,
// lobby hand-over, credits and statistics frames over their animated layout scenes; the loading
// progress with its nested ticks; the end-of-mission overlays; the cut-scene frame; the start-up
// graphics, logos and precaching screen; and what these frames share (the scene view and light,
// the menu's moving bars, framed table columns, the mission frame's sound listener).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/math.h"

namespace kvz {

class ConstAnim;

// ---------------------------------------------------------------- layout scenes

// Scenes play at 25 frames a second.
constexpr float kSceneFramesPerSecond = 25.0f;
// The light of a scene whose "light" node sits at the origin, where it gives no direction.
constexpr Vector3 kDefaultSceneLight = {0.0f, 1.0f, 0.0f};

// The unit vector towards the "light" node of the scene drawn last.
Vector3& SceneLightDirection();

// Draws node `node` of the scene and its subtree at the frame, each mesh lit by the scene light
// (ambient plus the diffuse share of the light on each vertex, channels clamped to 255). A node
// without a key matrix in the frame hides its subtree. `mirrored` is handed down toggled at
// mirrored nodes; the drawing runs with culling off, so it changes nothing visible.
void DrawLayoutScene(const ConstAnim* scene, int node, int frame, bool mirrored);

// The frame of a scene of `frameCount` frames `frame` frames after its start: the first
// `introFrames` + 1 frames play once, then frames introFrames .. frameCount - 1 loop. A scene too
// short for a loop holds its last frame.
int LoopedSceneFrame(int frame, int introFrames, int frameCount);

// The view of a scene at a frame: view slot from its "camera" and "camera_target" nodes (the
// scene light from its "light" node), projection of 80 degrees with near 0.1 and far 50, world
// slot identity and the camera update; then the scene itself with culling off and depth on.
// Without a scene only the matrices are set.
void DrawSceneView(const ConstAnim* scene, int frame);

// The four moving light bars of the main menu's backdrop.
void DrawMenuBars();

// One framed column of a table: `rows` rows of `rowHeight` under a header of `headerHeight`
// (with the caption in it, or left empty above the column when there is none), each row's text
// in the selected font.
void DrawFramedList(float x, float y, float width, float rowHeight, float headerHeight, int rows, const char* caption,
                    const std::string* texts);

// The listener of the mission frame: the camera target's x and z in sound coordinates and its
// horizontal forward direction go to the sound manager's per-frame updates and are kept as the
// listener of positional sounds.
void UpdateSoundListener();

// ---------------------------------------------------------------- the menu screens

void DrawMainMenuFrame();     // app modes 0 and 1
void DrawConnectingFrame();   // app mode 5
void DrawLoadingFrame();      // app mode 6
void DrawLoadingWaitFrame();  // app mode 7
void DrawLobbyConnectFrame(); // app mode 10
void DrawCreditsFrame();      // app mode 12
void DrawStatisticsFrame();   // app mode 4

// The next main-menu frame starts the menu scene from its first frame.
void RestartMenuScene();
// The credits load their text on their next frame; their scene starts now.
void StartCredits();
// The statistics scene starts from its first frame on the next statistics frame.
void ResetStatisticsScreen();
// Set by the menu callbacks while the network connect page is open: the main menu draws its
// panel and buttons behind the page.
bool& NetworkConnectPageOpen();

// The credits text: its lines are measured in font slot 0; it scrolls up from the bottom edge
// at the set speed from the scroll start.
// Splits a text at its line feeds; the total height in whole pixels.
int LoadCreditsText(const char* text);
void ClearCreditsText();
void SetCreditsScrollSpeed(float pixelsPerSecond);
void StartCreditsScroll();
void DrawCreditsText();
// The last line has left the top edge by its full height.
bool CreditsTextFinished();
int CreditsLineCount();

// ---------------------------------------------------------------- loading and mission end

// The progress of the load in hand, which the loading screens show.
struct LoadingProgress {
  float value = 0.0f;         // meant to run 0..1; drawing clamps and stores it
  std::string label;          // the last label passed
  uint32_t animationFrame = 0;  // of the loading background scene
  uint32_t lastStep = 0;        // tick count of the last step
};
LoadingProgress& GetLoadingProgress();

// At most every 100 ms: the next animation frame, the window messages and one nested game tick.
void UpdateLoadingScreen();
// Sets the value (and the label unless null) and restarts the step timer: draws nothing.
void SetLoadingProgress(float value, const char* label);
// Adds to the value (and sets the label unless null), then UpdateLoadingScreen.
void AddLoadingProgress(float increment, const char* label);

// The tint over the world `seconds` after a mission was lost or won: from unchanged to its red
// (lost) or green (won) channel alone over four seconds.
uint32_t MissionEndTint(bool lost, float seconds);
// The overlays the mission frame draws after the world in app modes 9 and 8.
void DrawMissionLostOverlay();
void DrawMissionAccomplishedOverlay();

// The cut-scene mode's frame: shows the next video frame; when the video has ended, the
// scenario goes on with its next command. True while the video plays.
bool PlayVideoFrame();

// ---------------------------------------------------------------- start-up

// The built-in fonts, the five layout scenes, the menu's logo and notice, the clear colour and
// the tooltip's hiding. 0.
int GraphInit();
// Loads the four logo textures and starts with the publisher's logo.
void StartLogoSequence();
// One frame of the start-up screen: the logo of the current stage and the precaching line with
// the fraction (0..1) in per cent.
void DrawPrecacheScreen(float fraction);
// 0 publisher, 1 studio, 2 product.
uint32_t LogoStage();
// The red, green and blue channels of a 0xRRGGBB colour, in that order.
void UnpackColorRGB(uint32_t colour, int out[3]);

// Every screen back to the program's start: scene clocks restart, credits and loading progress
// empty, no logos (tests).
void ResetScreens();

}  // namespace kvz
