// The menu-type screens on the recording back end with a fake clock: which scene frame each
// screen shows when, the loading progress with its 100 ms steps, the end-of-mission tint, the
// credits' timing, the start-up logo stages and precaching line, the statistics scene, the
// lighting of layout scenes, the menu bars and the mission frame's sound listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_device.h"
#include "app/game_app.h"
#include "game/game_constants.h"
#include "game/game_tick.h"
#include "net/game_server.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "screens_fixture.h"
#include "ui/cursor.h"
#include "ui/input_handler.h"

namespace kvz::test {
namespace {

namespace gfx = platform::gfx;

constexpr size_t kSceneStride = 24;  // position, colour, one texture-coordinate set

// ---------------------------------------------------------------- scene timing

TEST(SceneTiming, IntroThenLoop) {
  const struct {
    int frame, intro, count, shown;
  } cases[] = {
      {50, 50, 70, 50},     // 2.0 s of the menu scene
      {52, 50, 70, 52},     // 2.1 s
      {100, 50, 70, 60},    // 4.0 s: 50 + 50 mod 20
      {69, 50, 70, 69},
      {70, 50, 70, 50},     // the loop starts over at the intro's last frame
      {100, 50, 51, 50},    // a scene of 51 frames holds its last frame
      {100, 50, 50, 49},    // shorter ones too (no division by zero)
      {30, 50, 20, 19},     // even inside the intro
      {200, 120, 200, 120},  // statistics: (200 - 120) mod 80 + 120
      {225, 120, 200, 145},
      {300, 120, 120, 119},  // a statistics scene of 120 frames or fewer holds its last frame
      {5, 50, 0, 0},
      {-3, 50, 70, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoopedSceneFrame(c.frame, c.intro, c.count), c.shown) << c.frame << " of " << c.count;
  }
}

TEST_F(ScreensTest, MainMenuSceneFramesAtTimes) {
  GetGameState().layoutScenes[kMenuScene] = Scene("mainmenu", 70);
  At(1000);
  DrawMainMenuFrame();  // the program's first menu frame starts the scene
  EXPECT_EQ(CameraFrame(), 0);
  const struct {
    uint32_t ms;
    int frame;
  } cases[] = {{3000, 50}, {3100, 52}, {5000, 60}, {1500, 12}};
  for (const auto& c : cases) {
    At(c.ms);
    DrawMainMenuFrame();
    EXPECT_EQ(CameraFrame(), c.frame) << c.ms;
  }
  // Entered again: from frame 0, even when that frame cannot be drawn.
  RestartMenuScene();
  At(9000);
  Cr().frameOk = false;
  DrawMainMenuFrame();
  Cr().frameOk = true;
  At(9420);
  DrawMainMenuFrame();
  EXPECT_EQ(CameraFrame(), 10);
}

// A window of the window manager that notes, each time it is drawn, how many scene draws the
// frame had made and which cursor frame showed.
class FrameProbeWindow : public Widget {
 public:
  explicit FrameProbeWindow(std::function<void()> onDraw) : Widget({0, 0, 10, 10}), onDraw_(std::move(onDraw)) {}
  int Draw(const WidgetPoint* origin) override {
    onDraw_();
    return Widget::Draw(origin);
  }

 private:
  std::function<void()> onDraw_;
};

TEST_F(ScreensTest, MainMenuFrameDrawsItsPartsInOrder) {
  GetGameState().layoutScenes[kMenuScene] = Scene("mainmenu", 70);
  WindowManager& windows = GetWindowManager();
  // A drawn cursor of two frames 1.5 s each in the default slot; the move cursor shows until the
  // frame chooses the cursor for the pointer.
  for (int slot : {0, 3}) {
    auto cursor = std::make_unique<CursorRecord>();
    cursor->frames = {-1, -1};
    cursor->delays = {150, 150};
    windows.SetCursor(slot, std::move(cursor));
  }
  windows.SetCursorType(3);
  std::vector<std::string> drawn;
  windows.AddWindow(new FrameProbeWindow([&] {
    drawn.push_back("window after " + std::to_string(SceneDraws().size()) + " cursor frame " +
                    std::to_string(windows.GetCursorFrame()));
  }));
  At(2000);
  DrawMainMenuFrame();
  // The default cursor chosen, the window drawn over the scene and its bars, the cursor after it.
  EXPECT_EQ(windows.GetCursorType(), 0);
  EXPECT_EQ(windows.GetCursorFrame(), 0);
  EXPECT_EQ(drawn, (std::vector<std::string>{"window after 2 cursor frame -1"}));
  // The cursor moves on by the frame's real-time step: 2 s passes its first frame's 1.5 s.
  At(4000);
  DrawMainMenuFrame();
  EXPECT_EQ(windows.GetCursorFrame(), 1);
  EXPECT_EQ(drawn.back(), "window after 4 cursor frame 0");
  ClearLog();
  drawn.clear();
  At(4100);
  DrawMainMenuFrame();
  EXPECT_EQ(Log().Count("Blt"), 1u);
  // The scene, then the bars.
  const auto draws = SceneDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->args[1], gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1);
  EXPECT_EQ(draws[1]->args[1], gfx::kFvfXyzRhw | gfx::kFvfDiffuse);
  // Without a scene: no scene and no bars, the windows still.
  GetGameState().layoutScenes[kMenuScene] = nullptr;
  ClearLog();
  drawn.clear();
  DrawMainMenuFrame();
  EXPECT_TRUE(SceneDraws().empty());
  EXPECT_EQ(drawn, (std::vector<std::string>{"window after 0 cursor frame 1"}));
  EXPECT_EQ(Log().Count("Blt"), 1u);
}

TEST_F(ScreensTest, ConnectingSceneFollowsTheTickCount) {
  GetGameState().layoutScenes[kConnectingScene] = Scene("connecting", 10);
  const struct {
    uint32_t ms;
    int frame;
  } cases[] = {{0, 0}, {63, 0}, {64, 1}, {127, 1}, {640, 0}, {700, 0}, {704, 1}};
  for (const auto& c : cases) {
    At(c.ms);
    DrawConnectingFrame();
    EXPECT_EQ(CameraFrame(), c.frame) << c.ms;
  }
}

// ---------------------------------------------------------------- loading

TEST_F(ScreensTest, LoadingProgressIsClampedAndStored) {
  GetGameState().layoutScenes[kLoadingBackScene] = Scene("loading_b", 8);
  GetGameState().layoutScenes[kLoadingFrontScene] = Scene("loading_f", 11);
  const struct {
    float value;
    int frame;
    float stored;
  } cases[] = {{-0.5f, 0, 0.0f}, {1.7f, 10, 1.0f}, {0.55f, 5, 0.55f}, {NAN, 0, 0.0f}};
  for (const auto& c : cases) {
    GetLoadingProgress().value = c.value;
    DrawLoadingFrame();
    EXPECT_EQ(CameraFrame(), c.frame) << c.value;  // the foreground's view is set last
    EXPECT_FLOAT_EQ(GetLoadingProgress().value, c.stored) << c.value;
  }
  // Background first, then the foreground in the same frame.
  ClearLog();
  GetLoadingProgress().animationFrame = 3;
  DrawLoadingFrame();
  EXPECT_EQ(SceneDraws().size(), 2u);
  EXPECT_EQ(Log().Count("Clear"), 1u);
}

// A device whose pump counts the ticks it runs, installed while it lives.
class CountingDevice final : public test::NullDevice {
 public:
  CountingDevice() { InstallApplication(this); }
  ~CountingDevice() override { InstallApplication(nullptr); }
  CountingDevice(const CountingDevice&) = delete;
  CountingDevice& operator=(const CountingDevice&) = delete;
  void Tick() override { ++ticks; }
  int ticks = 0;
};

TEST_F(ScreensTest, LoadingStepsAtMostEvery100Ms) {
  GetGameState().layoutScenes[kLoadingBackScene] = Scene("loading_b", 3);
  CountingDevice device;
  LoadingProgress& p = GetLoadingProgress();

  At(1000);
  SetLoadingProgress(0.0f, "lm_map");
  EXPECT_EQ(device.ticks, 0);
  At(1050);
  AddLoadingProgress(0.25f, nullptr);  // 50 ms after the set: only the value
  EXPECT_EQ(device.ticks, 0);
  EXPECT_FLOAT_EQ(p.value, 0.25f);
  At(1099);
  UpdateLoadingScreen();
  EXPECT_EQ(device.ticks, 0);
  At(1100);
  AddLoadingProgress(0.25f, "lm_objects");  // 100 ms: a nested tick
  EXPECT_EQ(device.ticks, 1);
  EXPECT_FLOAT_EQ(p.value, 0.5f);
  EXPECT_EQ(p.label, "lm_objects");
  EXPECT_EQ(p.animationFrame, 1u);
  At(1150);
  AddLoadingProgress(0.0f, nullptr);
  EXPECT_EQ(device.ticks, 1);
  At(1200);
  UpdateLoadingScreen();
  At(1300);
  UpdateLoadingScreen();
  EXPECT_EQ(device.ticks, 3);
  EXPECT_EQ(p.animationFrame, 0u);  // wrapped at the background's three frames
  EXPECT_EQ(p.label, "lm_objects");

  // Labels are owned copies of any length.
  std::string longLabel(5000, 'x');
  SetLoadingProgress(1.0f, longLabel.c_str());
  longLabel.assign(5000, 'y');
  EXPECT_EQ(p.label, std::string(5000, 'x'));
}

TEST_F(ScreensTest, LoadingLabelColours) {
  GetLoadingProgress().label = "abc";
  for (bool wait : {false, true}) {
    ClearLog();
    wait ? DrawLoadingWaitFrame() : DrawLoadingFrame();
    const auto glyphs = Log().Find("DrawIndexedPrimitiveVB");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(ReadAt<uint32_t>(glyphs[0]->data, 16), wait ? 0xFFFFFFFFu : 0xBB88BB88u);
    EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[0]->data, 0), 800 / 32 - 0.5f);
    EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[0]->data, 4), 600 / 32 - 0.5f);
  }
}

// ---------------------------------------------------------------- end of mission

TEST(MissionEndTint, FadesOverFourSeconds) {
  const struct {
    bool lost;
    float t;
    uint32_t tint;
  } cases[] = {
      {true, 0.0f, 0x80FFFFFFu}, {true, 1.0f, 0x80FFBFBFu}, {true, 3.99f, 0x80FF0000u}, {true, 4.0f, 0x80FF0000u},
      {true, 60.0f, 0x80FF0000u}, {false, 1.0f, 0x80BFFFBFu}, {false, 4.0f, 0x8000FF00u}, {true, -1.0f, 0x80FFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(MissionEndTint(c.lost, c.t), c.tint) << c.lost << " " << c.t;
}

TEST_F(ScreensTest, LostOverlayTintsTheScreenAndFramesItsText) {
  Texts().Set("i_mislost", "Lost");
  At(0);
  GetFrameState().StartGameClock(10.0f);
  GetGameTickState().missionEnd.endTime = 10.0f;
  At(1000);
  ASSERT_EQ(crBeginFrame(), 0);
  ClearLog();
  DrawMissionLostOverlay();
  const auto fills = Log().Find("DrawPrimitive");
  ASSERT_GE(fills.size(), 3u);
  // The tint over the whole screen, multiplying the picture.
  EXPECT_EQ(fills[0]->args[0], gfx::kPtTriangleFan);
  EXPECT_EQ(ReadAt<uint32_t>(fills[0]->data, 16), 0x80FFBFBFu);
  EXPECT_FLOAT_EQ(ReadAt<float>(fills[0]->data, 0), -0.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(fills[0]->data, 2 * 20), 799.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(fills[0]->data, 2 * 20 + 4), 599.5f);
  // The box 11 pixels around "Lost" (4 x 8 wide, 16 high) centred at a quarter of the height.
  EXPECT_EQ(ReadAt<uint32_t>(fills[1]->data, 16), 0xE0480000u);
  EXPECT_FLOAT_EQ(ReadAt<float>(fills[1]->data, 0), (800 - 32) / 2 - 11 - 0.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(fills[1]->data, 4), 150 - 11 - 0.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(fills[1]->data, 2 * 20), (800 - 32) / 2 + 32 + 11 - 0.5f);
  EXPECT_EQ(fills[2]->args[0], gfx::kPtLineStrip);
  EXPECT_EQ(ReadAt<uint32_t>(fills[2]->data, 16), 0xFFC04444u);
  // The text last, over its shadow; the frame goes on with depth tests.
  const auto glyphs = Log().Find("DrawIndexedPrimitiveVB");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(ReadAt<uint32_t>(glyphs[1]->data, 16), 0xFFFF4444u);
  EXPECT_EQ(DeviceRenderState(gfx::kRsZEnable), 1u);

  At(5000);
  ClearLog();
  DrawMissionAccomplishedOverlay();
  EXPECT_EQ(ReadAt<uint32_t>(Log().Find("DrawPrimitive")[0]->data, 16), 0x8000FF00u);
  crEndFrame(0);
}

TEST_F(ScreensTest, VideoFrameLetsTheScenarioGoOnWhenTheVideoEnds) {
  EXPECT_TRUE(PlayVideoFrame());
  EXPECT_FALSE(GetGameState().scenario.exec);
  sound_.videoPlaying = false;
  EXPECT_FALSE(PlayVideoFrame());
  EXPECT_TRUE(GetGameState().scenario.exec);
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{"VideoUpdate", "VideoUpdate"}));
}

// ---------------------------------------------------------------- credits

TEST_F(ScreensTest, CreditsFinishWhenTheLastLineHasLeftTheTop) {
  // 100 lines of 16 pixels at 48 pixels a second on 600: (600 + 1600) / 48 = 45.8333 s.
  std::string text;
  for (int i = 0; i < 100; ++i) text += i ? "\nline" : "line";
  EXPECT_EQ(LoadCreditsText(text.c_str()), 1600);
  EXPECT_EQ(CreditsLineCount(), 100);
  SetCreditsScrollSpeed(48.0f);
  At(10000);
  StartCreditsScroll();
  const struct {
    uint32_t ms;
    bool finished;
  } cases[] = {{0, false}, {45000, false}, {45833, false}, {45834, true}};
  for (const auto& c : cases) {
    At(10000 + c.ms);
    DrawCreditsText();
    EXPECT_EQ(CreditsTextFinished(), c.finished) << c.ms;
  }
}

TEST_F(ScreensTest, CreditsLinesScrollUpAndEmptyLinesTakeTheirPlace) {
  EXPECT_EQ(LoadCreditsText("ab\n\ncde"), 48);
  EXPECT_EQ(CreditsLineCount(), 3);  // one more than the line feeds
  SetCreditsScrollSpeed(100.0f);
  At(0);
  StartCreditsScroll();
  At(2000);  // 200 pixels up from the bottom edge
  ClearLog();
  DrawCreditsText();
  const auto draws = Log().Find("DrawIndexedPrimitiveVB");
  ASSERT_EQ(draws.size(), 4u);  // two lines, each over its shadow
  // Line 1 centred at y 400, line 3 two lines lower; shadows 3 pixels off.
  EXPECT_FLOAT_EQ(ReadAt<float>(draws[0]->data, 0), (800 - 16) / 2 + 3 - 0.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(draws[0]->data, 4), 403 - 0.5f);
  EXPECT_EQ(ReadAt<uint32_t>(draws[0]->data, 16), 0x80000000u);
  EXPECT_FLOAT_EQ(ReadAt<float>(draws[1]->data, 4), 400 - 0.5f);
  EXPECT_EQ(ReadAt<uint32_t>(draws[1]->data, 16), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(ReadAt<float>(draws[3]->data, 0), (800 - 24) / 2 - 0.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(draws[3]->data, 4), 432 - 0.5f);
  // Lines below the bottom edge are not drawn.
  At(0);
  ClearLog();
  DrawCreditsText();
  EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), 0u);
  // Without any font the lines are still counted.
  ResetFonts();
  ASSERT_EQ(FontInit(), 0);
  EXPECT_EQ(LoadCreditsText("a\nb\nc\n"), 0);
  EXPECT_EQ(CreditsLineCount(), 4);
}

class KeyRecorder : public InputHandler {
 public:
  std::vector<std::string> keys;
  void OnKey(int code, int pressed) override { keys.push_back(std::to_string(code) + (pressed ? " down" : " up")); }
  void OnChar(int) override {}
  void OnMouseMove(int, int, int, int) override {}
  void OnMouseLeave() override {}
  void OnMouseWheel(float) override {}
  void OnButton(int, int) override {}
  void OnButtonDblClk(int) override {}
};

TEST_F(ScreensTest, CreditsFrameLoadsItsTextOnceAndLeavesWithEscape) {
  CGameApp app;
  KeyRecorder keys;
  app.MainWindow().SetInputHandler(&keys);
  GetGameState().layoutScenes[kMenuScene] = Scene("mainmenu", 70);
  At(1000);
  StartCredits();

  // No credits file: the begun frame is still shown, and the load is tried again.
  ClearLog();
  DrawCreditsFrame();
  EXPECT_EQ(Log().Count("Blt"), 1u);
  EXPECT_TRUE(sound_.calls.empty());
  // A language without credits.
  CurrentLanguageIndex = 2;
  ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), "data\\texts\\credits.e", "one\ntwo"));
  DrawCreditsFrame();
  EXPECT_TRUE(sound_.calls.empty());
  CurrentLanguageIndex = 0;

  At(3100);
  DrawCreditsFrame();
  EXPECT_EQ(sound_.calls, (std::vector<std::string>{"PlayMusic credits.mp3 0.000000"}));
  EXPECT_EQ(CreditsLineCount(), 2);
  EXPECT_EQ(CameraFrame(), 52);  // the scene counts from StartCredits
  EXPECT_TRUE(keys.keys.empty());
  At(3100 + 20000);
  DrawCreditsFrame();
  EXPECT_EQ(sound_.calls.size(), 1u);  // loaded once
  EXPECT_EQ(keys.keys, (std::vector<std::string>{"1 down", "1 up"}));
}

// ---------------------------------------------------------------- start-up

TEST_F(ScreensTest, LogoStagesFollowTheClock) {
  At(0);
  StartLogoSequence();
  const struct {
    uint32_t ms;
    uint32_t stage;
  } cases[] = {{4900, 0}, {5100, 1}, {10000, 1}, {10200, 2}, {60000, 2}};
  for (const auto& c : cases) {
    At(c.ms);
    DrawPrecacheScreen(0.5f);
    EXPECT_EQ(LogoStage(), c.stage) << c.ms;
  }
  // Without frames for a while, the next frame steps once.
  At(0);
  StartLogoSequence();
  At(30000);
  DrawPrecacheScreen(0.5f);
  EXPECT_EQ(LogoStage(), 1u);
}

// A precaching frame asked for at `ms` after what happens `before` it, and whether it is drawn
// and presented (its shadow and its text) or left out.
struct PrecacheStep {
  enum class Before { kNothing, kOtherFrame, kNewLogos };
  uint32_t ms;
  Before before;
  float fraction;
  bool drawn;
};

class PrecacheFramesTest : public ScreensTest {
 protected:
  template <size_t N>
  void RunPrecacheSteps(const PrecacheStep (&steps)[N]) {
    for (const PrecacheStep& step : steps) {
      At(step.ms);
      if (step.before == PrecacheStep::Before::kNewLogos) StartLogoSequence();
      if (step.before == PrecacheStep::Before::kOtherFrame) {
        ASSERT_EQ(crBeginFrame(), 0);
        crEndFrame(1);
      }
      ClearLog();
      const uint64_t presents = Cr().presents;
      DrawPrecacheScreen(step.fraction);
      EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), step.drawn ? 2u : 0u) << step.ms;  // shadow and text
      EXPECT_EQ(Cr().presents, presents + (step.drawn ? 1u : 0u)) << step.ms;
    }
  }
};

TEST_F(PrecacheFramesTest, APrecacheFrameLikeTheOneOnTheScreenIsNotDrawnAgain) {
  Texts().Set("i_precaching", "P");
  const PrecacheStep steps[] = {
      {0, PrecacheStep::Before::kNewLogos, 0.3f, true},      // the first frame
      {10, PrecacheStep::Before::kNothing, 0.305f, false},   // still "P (30%)" and the first logo
      {20, PrecacheStep::Before::kNothing, 0.31f, true},     // a new percent
      {30, PrecacheStep::Before::kOtherFrame, 0.31f, true},  // another frame was presented since
      {40, PrecacheStep::Before::kNothing, 0.31f, false},
      {5100, PrecacheStep::Before::kNothing, 0.31f, true},   // the second logo
      {5110, PrecacheStep::Before::kNewLogos, 0.31f, true},  // the logos loaded again
      {5120, PrecacheStep::Before::kNothing, 0.31f, false},
  };
  RunPrecacheSteps(steps);
}

TEST_F(PrecacheFramesTest, APrecacheFrameThatOnlyMovesThePercentOnWithinADisplayFrameIsNotDrawn) {
  Texts().Set("i_precaching", "P");
  const PrecacheStep steps[] = {
      {100, PrecacheStep::Before::kNewLogos, 0.30f, true},     // the first frame
      {105, PrecacheStep::Before::kNothing, 0.31f, false},     // 31 %, 5 ms after the last frame
      {115, PrecacheStep::Before::kNothing, 0.32f, false},     // 32 %, 15 ms after it
      {116, PrecacheStep::Before::kNothing, 0.33f, true},      // 33 %, a display frame after it
      {120, PrecacheStep::Before::kNothing, 1.0f, true},       // the full bar is always shown
      {121, PrecacheStep::Before::kNothing, 0.5f, true},       // a percent that goes back
      {122, PrecacheStep::Before::kOtherFrame, 0.51f, true},   // another frame was presented since
      {123, PrecacheStep::Before::kNothing, 0.52f, false},
      {5130, PrecacheStep::Before::kNothing, 0.52f, true},     // the second logo
      {5131, PrecacheStep::Before::kNewLogos, 0.53f, true},    // the logos loaded again
      {5132, PrecacheStep::Before::kNothing, 0.54f, false},
      {5148, PrecacheStep::Before::kNothing, 0.55f, true},
  };
  RunPrecacheSteps(steps);
}

// A slow frame (the first one, while the driver readies its programs) does not make the next
// percent a display frame later: the display frame counts from the frame's present.
TEST_F(PrecacheFramesTest, TheDisplayFrameThatLeavesOutAPercentCountsFromTheLastFramesPresent) {
  Texts().Set("i_precaching", "P");
  // Every frame takes 30 ms to draw and present: the clock reads `ms` and 30 more for every
  // present since the first frame.
  uint32_t ms = 100;
  const uint64_t first = Cr().presents;
  platform::SetTickCountSource([&] { return ms + 30u * static_cast<uint32_t>(Cr().presents - first); });
  StartLogoSequence();
  const struct {
    uint32_t ms;
    float fraction;
    bool drawn;
  } steps[] = {
      {100, 0.30f, true},   // the first frame, on the screen at 130
      {105, 0.31f, false},  // 5 ms after that present (35 ms after the frame was begun)
      {115, 0.32f, false},  // 15 ms after it
      {117, 0.33f, true},   // a display frame after it; on the screen at 177
      {120, 0.34f, false},  // 3 ms after that
  };
  for (const auto& step : steps) {
    ms = step.ms;
    ClearLog();
    const uint64_t presents = Cr().presents;
    DrawPrecacheScreen(step.fraction);
    EXPECT_EQ(Cr().presents, presents + (step.drawn ? 1u : 0u)) << step.fraction;
    EXPECT_EQ(Log().Count("DrawIndexedPrimitiveVB"), step.drawn ? 2u : 0u) << step.fraction;
  }
}

// The frame rate feeds the rules (the idle animations' timers), so the precaching frames count
// for it alike whether the clock lets them be drawn or leaves them out: each new picture asked
// for is one frame, its repeat none.
TEST_F(ScreensTest, APrecacheFrameLeftOutCountsForTheFrameRateAsADrawnOne) {
  Texts().Set("i_precaching", "P");
  const float fractions[] = {0.30f, 0.305f, 0.31f, 0.32f, 0.32f, 0.33f, 0.335f, 0.34f, 1.0f, 1.0f};
  // One run with `stepMs` between the frames asked for, from `startMs`: the frames counted and
  // the frames presented.
  auto run = [&](uint32_t startMs, uint32_t stepMs) {
    At(startMs);
    StartLogoSequence();
    const uint32_t counted = Cr().frameCounter;
    const uint64_t presents = Cr().presents;
    uint32_t ms = startMs;
    for (float fraction : fractions) {
      At(ms);
      DrawPrecacheScreen(fraction);
      ms += stepMs;
    }
    return std::make_pair(Cr().frameCounter - counted, Cr().presents - presents);
  };
  // Both runs lie within one second of the rate's window, which counts them whole.
  const auto drawn = run(100, 20);  // every new picture a display frame after the last
  const auto leftOut = run(600, 0);  // the clock stands still: only the first and the full bar
  EXPECT_EQ(drawn.first, 6u);       // 30, 31, 32, 33, 34 and 100 %
  EXPECT_EQ(drawn.second, 6u);
  EXPECT_EQ(leftOut.first, 6u);
  EXPECT_EQ(leftOut.second, 2u);
}

TEST_F(ScreensTest, PrecacheLineShowsWholePercent) {
  Texts().Set("i_precaching", "P");
  const struct {
    float fraction;
    const char* line;
  } cases[] = {{0.999f, "P (99%)"}, {1.0f, "P (100%)"}, {0.0f, "P (0%)"}, {7.0f, "P (100%)"}, {-1.0f, "P (0%)"}};
  for (const auto& c : cases) {
    ClearLog();
    DrawPrecacheScreen(c.fraction);
    const auto glyphs = Log().Find("DrawIndexedPrimitiveVB");
    ASSERT_EQ(glyphs.size(), 2u);  // shadow and text
    const size_t length = std::strlen(c.line);
    EXPECT_EQ(glyphs[1]->indices.size(), 6 * (length - 1)) << c.line;  // the space draws nothing
    // Centred, two text lines above the bottom.
    EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[1]->data, 0), static_cast<float>((800 - 8 * static_cast<int>(length)) / 2) - 0.5f);
    EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[1]->data, 4), 600 - 32 - 0.5f);
  }
}

TEST_F(ScreensTest, GraphInitLoadsTheScenesAndLogos) {
  for (const char* scene : {"mainmenu\\menu", "statistics\\stats", "loading\\loading_b", "loading\\loading_f",
                            "connecting\\connect"}) {
    const std::string path = std::string(scene);
    const size_t cut = path.find('\\');
    datakit::ModelBuilder b = datakit::LayoutSceneBuilder(4, {0, 0, -5}, {}, {0, 1, 0});
    b.AddMesh("block", datakit::kLayoutRoot, datakit::BoxMesh({-1, -1, -1}, {1, 1, 1}, datakit::SimpleMaterial("block")),
              datakit::TranslationMatrix(0, 0, 0));
    const std::string folder = "data\\layout\\" + path.substr(0, cut);
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), b.Files(folder, path.substr(cut + 1) + ".ani")));
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), {datakit::CheckTexture(folder, "block", 10, 20, 30)}));
  }
  for (const char* name : {"wq_logo_eng", "wq_logo_ger", "copyright"}) {
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), {datakit::CheckTexture("data\\layout\\mainmenu", name, 1, 2, 3)}));
  }
  EXPECT_FALSE(GetWindowManager().HidesTooltipOnHover());
  CaptureLog();
  CurrentLanguageIndex = 1;
  EXPECT_EQ(GraphInit(), 0);
  CurrentLanguageIndex = 0;
  const std::string log = Logged();
  EXPECT_LT(log.find("GraphInit: start\n"), log.find("GraphInit: done\n"));
  EXPECT_NE(log.find("GraphInit: done\n"), std::string::npos);

  const GameStateStruct& state = GetGameState();
  EXPECT_EQ(state.layoutScenes[0], nullptr);
  EXPECT_EQ(state.layoutScenes[1], nullptr);
  for (int slot = kMenuScene; slot <= kConnectingScene; ++slot) {
    ASSERT_NE(state.layoutScenes[slot], nullptr) << slot;
    EXPECT_EQ(state.layoutScenes[slot]->kind(), ConstAnim::kPermanent);
  }
  EXPECT_EQ(state.layoutScenes[kLoadingFrontScene]->name(), "loading_f.ani");
  // The scenes' textures without mip chains; the logos of the language in the interface group.
  const CrTexture* block = crTGetTexture(crTFind("data\\layout\\mainmenu", "block"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LevelCount(*block), 1);
  EXPECT_EQ(Cr().crMipLevels, -1);
  ASSERT_GE(state.logoTexture, 0);
  EXPECT_EQ(crTGetTexture(state.logoTexture)->name, "wq_logo_ger");
  EXPECT_EQ(crTGetTexture(state.logoTexture)->group, 0x80000000u);
  EXPECT_EQ(crTGetTexture(state.noticeTexture)->name, "copyright");
  EXPECT_EQ(Cr().clearColor, 0xFFFFFFFFu);
  // The tooltip hides on the next hover.
  EXPECT_TRUE(GetWindowManager().HidesTooltipOnHover());
}

TEST_F(ScreensTest, GraphInitGoesOnWithoutItsFiles) {
  EXPECT_EQ(GraphInit(), 0);
  for (ConstAnim* scene : GetGameState().layoutScenes) EXPECT_EQ(scene, nullptr);
  EXPECT_EQ(GetGameState().logoTexture, -1);
  // The screens draw their texts and windows on black.
  ClearLog();
  DrawMainMenuFrame();
  DrawLoadingFrame();
  DrawConnectingFrame();
  DrawLobbyConnectFrame();
  DrawStatisticsFrame();
  EXPECT_EQ(Log().Count("Blt"), 5u);
}

TEST(UnpackColorRGB, RedGreenBlueWithoutAlpha) {
  int rgb[3] = {};
  UnpackColorRGB(0x7F123456u, rgb);
  EXPECT_EQ(rgb[0], 0x12);
  EXPECT_EQ(rgb[1], 0x34);
  EXPECT_EQ(rgb[2], 0x56);
}

// ---------------------------------------------------------------- statistics

TEST_F(ScreensTest, StatisticsScenePlaysItsIntroOnceThenLoops) {
  GetGameState().layoutScenes[kStatisticsScene] = Scene("statistics", 200);
  At(1000);
  ResetStatisticsScreen();
  DrawStatisticsFrame();
  EXPECT_EQ(CameraFrame(), 0);
  const struct {
    uint32_t ms;
    int frame;
  } cases[] = {{3000, 50}, {9000, 120}, {10000, 145}};
  for (const auto& c : cases) {
    At(c.ms);
    DrawStatisticsFrame();
    EXPECT_EQ(CameraFrame(), c.frame) << c.ms;
  }
  // The projection is made afresh every frame.
  const Matrix4 projection = Cr().matrices[kCrSlotProjection];
  At(11000);
  DrawStatisticsFrame();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(Cr().matrices[kCrSlotProjection].m[r][c], projection.m[r][c]);
  }
  EXPECT_FLOAT_EQ(projection.m[0][0], 1.0f / std::tan(0.6981317f));
  // Entered again: from the start. A short scene holds its last frame.
  GetGameState().layoutScenes[kStatisticsScene] = Scene("shortstats", 100);
  ResetStatisticsScreen();
  DrawStatisticsFrame();
  EXPECT_EQ(CameraFrame(), 0);
  At(30000);
  DrawStatisticsFrame();
  EXPECT_EQ(CameraFrame(), 99);
}

TEST_F(ScreensTest, StatisticsPlayersWithoutNamesAreNumberedInTheirSidesColour) {
  GameStateStruct& state = GetGameState();
  state.AllocatePlayerTable();
  state.localPlayer = 0;
  state.Player(1)->alliance = 1;
  state.Player(2)->name = "Ann";
  Texts().Set("st_player", "P");
  ClearLog();
  DrawStatisticsFrame();
  // The glyph draws of the player column: rows 0, 1, 2 read "P1", "P2", "Ann".
  std::vector<uint32_t> colours;
  std::vector<size_t> glyphs;
  for (const gfx::Call* c : Log().Find("DrawIndexedPrimitiveVB")) {
    colours.push_back(ReadAt<uint32_t>(c->data, 16));
    glyphs.push_back(c->indices.size() / 6);
  }
  // Result text (empty: nothing), "st_bottom", "st_tactics", then the rows.
  ASSERT_GE(colours.size(), 5u);
  EXPECT_EQ(colours[2], 0xFF00FF00u);
  EXPECT_EQ(glyphs[2], 2u);
  EXPECT_EQ(colours[3], 0xFFFF0000u);
  EXPECT_EQ(colours[4], 0xFF00FF00u);
  EXPECT_EQ(glyphs[4], 3u);
}

TEST_F(ScreensTest, StatisticsEconomyPageListsTheResourcesInItsColumnOrder) {
  // The game server keeps the records of players 0 and 1 outside a network game. Player 0's
  // iron, steel, high-grade steel, aldinium, energy and water are told apart by their digit
  // counts (handed over in the record's order: iron, aldinium, steel, high-grade steel, energy,
  // water); player 1's are all 0.
  GameServer& server = GetGameServer();
  server.ResetStatistics();
  const float resources[6] = {1, 4444, 22, 333, 55555, 666666};
  server.SetPlayerStatistics(0, resources);
  for (const char* key : {"st_bottom", "st_economy", "st_player", "st_aldinium", "st_energy", "st_highsteel", "st_iron",
                          "st_steel", "st_water"}) {
    Texts().Set(key, "X");
  }
  GetGameState().statisticsPage = 1;
  DrawStatisticsFrame();
  server.ResetStatistics();
  std::vector<size_t> glyphs;
  for (const gfx::Call* c : Log().Find("DrawIndexedPrimitiveVB")) glyphs.push_back(c->indices.size() / 6);
  // Bottom line, heading, eight player rows ("X" and a digit), then per column the caption and
  // the values of players 0 and 1 (the others have no record).
  ASSERT_EQ(glyphs.size(), 2u + 8u + 18u);
  EXPECT_EQ(std::vector<size_t>(glyphs.end() - 18, glyphs.end()),
            (std::vector<size_t>{1, 4, 1, 1, 5, 1, 1, 3, 1, 1, 1, 1, 1, 2, 1, 1, 6, 1}));
}

TEST_F(ScreensTest, FramedListGeometry) {
  FontSelect(3);
  const std::string rows[3] = {"a", "b", "c"};
  ClearLog();
  DrawFramedList(10, 20, 100, 30, 20, 3, "Cap", rows);
  const auto lines = Log().Find("DrawPrimitive");
  ASSERT_EQ(lines.size(), 4u);  // fill, header frame, rows frame, separators
  EXPECT_EQ(ReadAt<uint32_t>(lines[0]->data, 16), 0x80000000u);
  EXPECT_FLOAT_EQ(ReadAt<float>(lines[0]->data, 0), 9.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(lines[0]->data, 2 * 20), 109.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(lines[0]->data, 2 * 20 + 4), 20 + 90 + 20 - 0.5f);
  EXPECT_EQ(lines[1]->args[0], gfx::kPtLineStrip);
  EXPECT_FLOAT_EQ(ReadAt<float>(lines[1]->data, 2 * 20 + 4), 39.5f);  // the header's bottom
  EXPECT_EQ(ReadAt<uint32_t>(lines[1]->data, 16), 0xFF00FF00u);
  EXPECT_FLOAT_EQ(ReadAt<float>(lines[2]->data, 4), 39.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(lines[2]->data, 2 * 20 + 4), 129.5f);
  EXPECT_EQ(lines[3]->args[0], gfx::kPtLineList);
  EXPECT_EQ(lines[3]->args[2], 4u);  // two separators
  EXPECT_FLOAT_EQ(ReadAt<float>(lines[3]->data, 4), 69.5f);
  EXPECT_EQ(ReadAt<uint32_t>(lines[3]->data, 16), 0x6000ff00u);
  // Texts half a line in, centred in the header and in their rows.
  const auto glyphs = Log().Find("DrawIndexedPrimitiveVB");
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[0]->data, 0), 17.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[0]->data, 4), 21.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[1]->data, 4), 46.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(glyphs[3]->data, 4), 106.5f);
  // Without a caption the column starts a header lower.
  ClearLog();
  DrawFramedList(10, 20, 100, 30, 20, 3, nullptr, rows);
  EXPECT_FLOAT_EQ(ReadAt<float>(Log().Find("DrawPrimitive")[0]->data, 4), 39.5f);
  EXPECT_FLOAT_EQ(ReadAt<float>(Log().Find("DrawIndexedPrimitiveVB")[0]->data, 4), 46.5f);
}

// ---------------------------------------------------------------- layout scenes

TEST_F(ScreensTest, SceneMeshesAreLitAndClamped) {
  const struct {
    const char* name;
    Vector3 light;
    ArgbColor ambient, diffuse;
    uint32_t front;  // the face towards -z
    uint32_t top;    // the face towards +y
  } cases[] = {
      {"towards the front", {0, 0, -5}, 0xFF102030u, 0xFF406080u, 0xFF5080B0u, 0xFF102030u},
      {"channels stop at 255", {0, 0, -5}, 0xFFC0C0C0u, 0xFF808080u, 0xFFFFFFFFu, 0xFFC0C0C0u},
      {"a light at the origin shines from above", {0, 0, 0}, 0xFF102030u, 0xFF406080u, 0xFF102030u, 0xFF5080B0u},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConstAnim* scene = Scene("lit" + std::to_string(n++), 1, c.light, c.ambient, c.diffuse);
    ASSERT_EQ(crBeginFrame(), 0);
    ClearLog();
    DrawSceneView(scene, 0);
    crEndFrame(0);
    const auto draws = SceneDraws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& d = draws[0]->data;
    int fronts = 0, tops = 0;
    for (size_t v = 0; v * kSceneStride < d.size(); ++v) {
      const float y = ReadAt<float>(d, v * kSceneStride + 4);
      const float z = ReadAt<float>(d, v * kSceneStride + 8);
      const uint32_t colour = ReadAt<uint32_t>(d, v * kSceneStride + 12);
      // The box's vertices come per face: a front vertex has z -1, a top one y 1 (corners
      // belong to several faces, so the colour tells which face a vertex is of).
      if (colour == c.front && z == -1.0f) ++fronts;
      if (colour == c.top && y == 1.0f) ++tops;
    }
    EXPECT_GE(fronts, 3);
    EXPECT_GE(tops, 3);
  }
}

TEST_F(ScreensTest, ANodeWithoutAKeyHidesItsSubtree) {
  datakit::ModelBuilder b = datakit::LayoutSceneBuilder(2, {0, 0, -10}, {}, {0, 1, 0});
  const int parent = b.AddMesh("parent", datakit::kLayoutRoot,
                               datakit::BoxMesh({-1, -1, -1}, {1, 1, 1}, datakit::SimpleMaterial("block")),
                               datakit::TranslationMatrix(0, 0, 0));
  b.AddMesh("child", parent, datakit::BoxMesh({-1, -1, -1}, {1, 1, 1}, datakit::SimpleMaterial("block")),
            datakit::TranslationMatrix(2, 0, 0));
  b.HideInFrame(parent, 1);
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), b.Files("data\\layout\\hide", "hide.ani")));
  const ConstAnim* scene = ConstAnim::get_permanent("data\\layout\\hide", "hide.ani");
  ASSERT_NE(scene, nullptr);
  for (int frame : {0, 1}) {
    ASSERT_EQ(crBeginFrame(), 0);
    ClearLog();
    DrawLayoutScene(scene, scene->root_node(), frame, false);
    crEndFrame(0);
    EXPECT_EQ(SceneDraws().size(), frame == 0 ? 2u : 0u) << frame;
  }
  // Nodes outside the scene draw nothing.
  ClearLog();
  DrawLayoutScene(scene, scene->node_count(), 0, false);
  DrawLayoutScene(nullptr, 0, 0, false);
  EXPECT_TRUE(SceneDraws().empty());
}

TEST_F(ScreensTest, MenuBarsMoveAcrossTwoScreenWidths) {
  At(10000);  // 10 s: bars at 300, 500, 700 and -400 -> 1200
  ASSERT_EQ(crBeginFrame(), 0);
  ClearLog();
  DrawMenuBars();
  // The bars blend the picture with itself.
  EXPECT_EQ(DeviceRenderState(gfx::kRsSrcBlend), gfx::kBlendDestColor);
  EXPECT_EQ(DeviceRenderState(gfx::kRsDestBlend), gfx::kBlendSrcColor);
  EXPECT_EQ(DeviceRenderState(gfx::kRsZEnable), 0u);
  crEndFrame(0);
  const auto draws = SceneDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->indices.size(), 24u);
  const float lefts[4] = {300 - 400, 500 - 400, 700 - 400, -400 + 1200};
  const float widths[4] = {30, 50, 40, 70};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(ReadAt<float>(draws[0]->data, static_cast<size_t>(i * 4) * 20), lefts[i]) << i;
    EXPECT_FLOAT_EQ(ReadAt<float>(draws[0]->data, static_cast<size_t>(i * 4 + 1) * 20), lefts[i] + widths[i]) << i;
    EXPECT_FLOAT_EQ(ReadAt<float>(draws[0]->data, static_cast<size_t>(i * 4 + 2) * 20 + 4), 600.0f) << i;
    EXPECT_EQ(ReadAt<uint32_t>(draws[0]->data, static_cast<size_t>(i * 4) * 20 + 16), 0xff00a000u);
  }
}

TEST_F(ScreensTest, SoundListenerFollowsTheCameraTarget) {
  struct Case {
    const char* name;
    Vector3 eye, target;
    std::string direction;
  };
  const Case cases[] = {
      {"looking along +z", {-100, 50, -20}, {-100, 0, 30}, "0.000 1.000"},
      {"straight down", {-100, 50, 0}, {-100, 0, 0}, "0.000 0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound_.calls.clear();
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    ASSERT_EQ(crLookAt(c.eye, c.target, {0, 1, 0}), 0);
    crUpdateCamera();
    crMatrixMode(kCrSlotWorld);
    GetFrameState().SetCameraTarget(-100.0f, 30.0f, 10.0f);
    UpdateSoundListener();
    const std::string args = " 65436.00 " + std::string("65566.00 ") + c.direction;
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"UpdateEnvironment" + args, "UpdateRandomSounds" + args,
                                                       "UpdatePositionalEffects" + args, "UpdateEmitterSounds" + args,
                                                       "UpdateIsleRandomSounds 65436.00 65566.00 0.000 0.000"}));
    EXPECT_FLOAT_EQ(CurrentSoundListener().x, 65436.0f);
    EXPECT_FLOAT_EQ(CurrentSoundListener().y, 65566.0f);
  }
}

}  // namespace
}  // namespace kvz::test
