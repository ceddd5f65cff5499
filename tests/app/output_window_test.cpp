// The main window: SDL input reaches the input layer as the game expects it (scan codes, the
// Alt rule, repeats, clamped pointer, wheel notches, double clicks, modifier release on
// activation), and paint, system commands and close reach the renderer and the shutdown.
#include "app/output_window.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/log_manager.h"
#include "game/frame_state.h"
#include "platform/sys.h"
#include "platform/window/display.h"
#include "support/temp_dir.h"
#include "ui/input_handler.h"
#include "ui/input_handler.h"

namespace kvz {
namespace {

using platform::WindowMessage;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The separate declaration carries the format attribute, which GCC does not accept after the
// parameter list of a definition. It makes the compiler check each format string (argument 1)
// against the values that follow it (from argument 2).
std::string Call(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Call(const char* format, ...) {
  // vsnprintf cuts longer text off instead of writing past the end. The longest entry in use,
  // OnMouseMove with four full-width ints, stays near 60 characters.
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Turns each callback into one line of text, in order of arrival. The tests compare the whole
// list, so an extra, missing or reordered call fails them just as a wrong value does.
class RecordingInput : public InputHandler {
 public:
  std::vector<std::string> calls;
  void OnKey(int code, int pressed) override { calls.push_back(Call("OnKey(%d,%d)", code, pressed)); }
  void OnChar(int character) override { calls.push_back(Call("OnChar(%d)", character)); }
  void OnMouseMove(int x, int y, int dx, int dy) override {
    calls.push_back(Call("OnMouseMove(%d,%d,%d,%d)", x, y, dx, dy));
  }
  void OnMouseLeave() override { calls.push_back("OnMouseLeave"); }
  // Three fixed decimals keep fractions of a notch visible and the text predictable: -0.25 is
  // recorded as "-0.250".
  void OnMouseWheel(float notches) override { calls.push_back(Call("OnMouseWheel(%.3f)", notches)); }
  void OnButton(int button, int pressed) override { calls.push_back(Call("OnButton(%d,%d)", button, pressed)); }
  void OnButtonDblClk(int button) override { calls.push_back(Call("OnButtonDblClk(%d)", button)); }
};

// Plays the renderer and the application for the window. The fields are the answers the window
// gets when it asks, and a test changes them before it sends input. Those questions are not
// recorded, so `calls` holds only what the window told the host to do.
class RecordingHost : public OutputWindowHost {
 public:
  std::vector<std::string> calls;
  bool windowed = true;
  // The screen size sets the limits for the pointer tests: 800 by 600 allows positions up to
  // 799,599.
  int width = 800;
  int height = 600;
  bool displayReady = true;

  bool crIsWindowed() override { return windowed; }
  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  void crPresentWindowed() override { calls.push_back("crPresentWindowed"); }
  void SetDeviceLost() override { calls.push_back("SetDeviceLost"); }
  void ClearFrameOk() override { calls.push_back("ClearFrameOk"); }
  bool DisplayReady() override { return displayReady; }
  void SetAppActive(bool active) override { calls.push_back(Call("SetAppActive(%d)", active ? 1 : 0)); }
  void VideoShutdown() override { calls.push_back("VideoShutdown"); }
  void FontShutdown() override { calls.push_back("FontShutdown"); }
  void FreeAllTemplates() override { calls.push_back("FreeAllTemplates"); }
  void crTReleaseGroup(int group) override { calls.push_back(Call("crTReleaseGroup(%d)", group)); }
  void crShutdown() override { calls.push_back("crShutdown"); }
};

// Records which messages went on to default processing.
class ObservedOutputWindow : public COutputWindow {
 public:
  std::vector<uint32_t> defaulted;

 protected:
  // The message is noted before it is passed on, so it is listed even if handling it destroys the
  // window. The call to the base class keeps the window's real behaviour; without it the tests
  // would watch a window that reacts differently.
  void DefaultProcessing(const WindowMessage& message) override {
    defaulted.push_back(message.message);
    COutputWindow::DefaultProcessing(message);
  }
};

class OutputWindowTest : public ::testing::Test {
 protected:
  // Builds a hidden window wired to the recorders. Pump state and events left by an earlier test,
  // such as a received quit, must be gone before a test pushes its own, or they would show up in
  // its call lists.
  void SetUp() override {
    ASSERT_TRUE(platform::InitVideo());
    platform::Pump().Reset();
    ASSERT_TRUE(COutputWindow::RegisterClass());
    // Without GL: these tests look at messages, and the GL driver's own allocations would count
    // as leaks in the sanitizer build.
    platform::WindowDesc desc = COutputWindow::StartupDesc();
    desc.opengl = false;
    ASSERT_TRUE(window_.Create(desc));
    window_.SetHost(&host_);
    window_.SetInputHandler(&input_);
    platform::Pump().SetMainWindow(&window_);
    // Creating a window can queue SDL events of its own. They are thrown away here without going
    // through the pump, so the recorders start empty.
    Drain();
    // The general log channel, with its debugger copy collected here.
    LogManager().Init();
    // The path is relative and lands in the temporary directory, because cd_ was built before
    // SetUp runs.
    platform::CreateDirectory("logs");
    ASSERT_EQ(LogManager().OpenInSlot(kLogGeneral, "log.log"), kLogGeneral);
    // The sink holds a pointer to this fixture, so it must be taken out again before the fixture
    // goes away; TearDown does that first.
    platform::SetDebugOutputSink([this](std::string_view s) { log_ += s; });
  }
  // Order matters: the sink goes before anything else can log into log_, and the window is
  // destroyed before the pump is reset, because destroying the main window makes the pump receive
  // a quit that the next test must not see. The signal handlers are removed after every test,
  // though only one installs them.
  void TearDown() override {
    platform::SetDebugOutputSink(nullptr);
    LogManager().Init();
    platform::RemoveQuitSignalHandlers();
    window_.Destroy();
    platform::Pump().Reset();
    Drain();
  }
  static void Drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  }
  // Addresses an event to the test window and queues it. SDL keeps the window id in a different
  // union member for each event type, and the builders below leave it zero, so a new event type
  // needs its own line here. The event is taken by value, which leaves the case tables unchanged.
  // A failed ASSERT_EQ leaves only this helper, not the calling test.
  void Push(SDL_Event e) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) e.key.windowID = window_.Id();
    if (e.type == SDL_TEXTINPUT) e.text.windowID = window_.Id();
    if (e.type == SDL_MOUSEMOTION) e.motion.windowID = window_.Id();
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) e.button.windowID = window_.Id();
    if (e.type == SDL_MOUSEWHEEL) e.wheel.windowID = window_.Id();
    if (e.type == SDL_WINDOWEVENT) e.window.windowID = window_.Id();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Pumps until nothing waits; false when the quit message was taken.
  static bool PumpAll() {
    bool running = true;
    // The guard ends the loop if handling events keeps producing new ones; a test that queues more
    // than 1000 events would leave some unhandled.
    for (int guard = 0; guard < 1000 && platform::Pump().HasPendingEvent(); ++guard) {
      // PumpOne must stand on the left of &&. The other way round, the first false would
      // short-circuit every later call and the remaining events would stay in the queue. Once
      // false, the result stays false.
      running = platform::Pump().PumpOne() && running;
    }
    return running;
  }

  // Members are built in this order and destroyed in reverse. The directory therefore exists
  // before cd_ enters it and outlives cd_, and the window is destroyed before the host and input
  // it points to.
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  RecordingInput input_;
  RecordingHost host_;
  ObservedOutputWindow window_;
  std::string log_;
};

// Builds a key event. `mod` is not worked out from earlier events, so a test that holds Alt must
// pass KMOD_LALT with each key pressed meanwhile. Tests pass `sym` for letters and digits, whose
// SDL key code is the character itself.
SDL_Event Key(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false,
              SDL_Keycode sym = SDLK_UNKNOWN) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  // Without a `sym` the key code is the scan code with SDL's mask bit set, which is what SDL uses
  // for keys without a character, such as Ctrl or the arrows. For Enter this differs from
  // SDLK_RETURN.
  e.key.keysym.sym = sym != SDLK_UNKNOWN ? sym : SDL_SCANCODE_TO_KEYCODE(scancode);
  e.key.keysym.mod = mod;
  return e;
}

// `text` is UTF-8, as in real SDL text events. SDL_strlcpy always terminates it and cuts off what
// does not fit the event's fixed array.
SDL_Event Text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}

// Only the absolute position is filled in; xrel and yrel stay zero. The dx and dy that the tests
// expect must therefore come from positions remembered between moves.
SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// `clicks` is SDL's own click counter: 1 for a single click, 2 for the press and release that
// complete a double click.
SDL_Event Button(Uint8 button, bool down, Uint8 clicks) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.clicks = clicks;
  return e;
}

// Only preciseY is set and the whole-number y stays zero, so the expected half notch can come from
// nowhere but the precise value.
SDL_Event Wheel(float preciseY) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseY = preciseY;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

// The focus change reaches the window as kWmActivateApp, which is how these tests drive
// activation.
SDL_Event Focus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  return e;
}

SDL_Event WindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// ---------------------------------------------------------------- keys

TEST_F(OutputWindowTest, KeySequencesReachTheInputLayerAsTheGameExpects) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<std::string> calls;
  };
  // Codes are PC scan codes, with 128 added for extended keys: Ctrl is 29 on the left and 29 + 128
  // = 157 on the right, and the Up arrow is 72 + 128 = 200 while keypad 8 stays 72. Under Alt, 8
  // is withheld but D (32) and W (17) get through. In the typing case the second "x" follows a
  // repeated key-down and so yields no OnChar.
  const Case cases[] = {
      {"left Ctrl", {Key(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL), Key(SDL_SCANCODE_LCTRL, false)},
       {"OnKey(29,1)", "OnKey(29,0)"}},
      {"right Ctrl", {Key(SDL_SCANCODE_RCTRL, true, KMOD_RCTRL), Key(SDL_SCANCODE_RCTRL, false)},
       {"OnKey(157,1)", "OnKey(157,0)"}},
      {"Alt+8 never reaches the key handler",
       {Key(SDL_SCANCODE_LALT, true, KMOD_LALT), Key(SDL_SCANCODE_8, true, KMOD_LALT, false, '8'),
        Key(SDL_SCANCODE_8, false, KMOD_LALT, false, '8'), Key(SDL_SCANCODE_LALT, false)},
       {"OnKey(56,1)", "OnKey(56,0)"}},
      {"Alt+D arrives once, as 32",
       {Key(SDL_SCANCODE_LALT, true, KMOD_LALT), Key(SDL_SCANCODE_D, true, KMOD_LALT, false, 'd'),
        Key(SDL_SCANCODE_D, false, KMOD_LALT, false, 'd'), Key(SDL_SCANCODE_LALT, false)},
       {"OnKey(56,1)", "OnKey(32,1)", "OnKey(32,0)", "OnKey(56,0)"}},
      {"Alt+W arrives once",
       {Key(SDL_SCANCODE_RALT, true, KMOD_RALT), Key(SDL_SCANCODE_W, true, KMOD_RALT, false, 'w'),
        Key(SDL_SCANCODE_W, true, KMOD_RALT, true, 'w'), Key(SDL_SCANCODE_W, false, KMOD_RALT, false, 'w')},
       {"OnKey(184,1)", "OnKey(17,1)", "OnKey(17,0)"}},
      {"an extended scan code 32 under Alt arrives as 160, twice",
       {Key(SDL_SCANCODE_MUTE, true, KMOD_LALT)}, {"OnKey(160,1)", "OnKey(160,1)"}},
      {"auto-repeats are dropped",
       {Key(SDL_SCANCODE_A, true, KMOD_NONE, false, 'a'), Key(SDL_SCANCODE_A, true, KMOD_NONE, true, 'a'),
        Key(SDL_SCANCODE_A, true, KMOD_NONE, true, 'a'), Key(SDL_SCANCODE_A, false, KMOD_NONE, false, 'a')},
       {"OnKey(30,1)", "OnKey(30,0)"}},
      {"arrows are extended, the keypad is not",
       {Key(SDL_SCANCODE_UP, true), Key(SDL_SCANCODE_KP_8, true), Key(SDL_SCANCODE_END, true),
        Key(SDL_SCANCODE_KP_PLUS, true)},
       {"OnKey(200,1)", "OnKey(72,1)", "OnKey(207,1)", "OnKey(78,1)"}},
      {"F10 is a system key but reaches the handler",
       {Key(SDL_SCANCODE_F10, true), Key(SDL_SCANCODE_F10, false)}, {"OnKey(68,1)", "OnKey(68,0)"}},
      {"typed characters, repeats dropped",
       {Key(SDL_SCANCODE_X, true, KMOD_NONE, false, 'x'), Text("x"), Key(SDL_SCANCODE_X, true, KMOD_NONE, true, 'x'),
        Text("x"), Key(SDL_SCANCODE_X, false, KMOD_NONE, false, 'x')},
       {"OnKey(45,1)", "OnChar(120)", "OnKey(45,0)"}},
      {"Enter types a carriage return", {Key(SDL_SCANCODE_RETURN, true)}, {"OnKey(28,1)", "OnChar(13)"}},
  };
  for (const Case& c : cases) {
    // Only the recorded calls are cleared between cases; the window is shared. The Alt+W case ends
    // without releasing right Alt, for example, so later cases rely on the modifiers in their own
    // events.
    input_.calls.clear();
    for (const SDL_Event& e : c.events) Push(e);
    EXPECT_TRUE(PumpAll());
    EXPECT_THAT(input_.calls, ElementsAreArray(c.calls)) << c.name;
  }
}

TEST_F(OutputWindowTest, KeyMessagesGoOnToDefaultProcessing) {
  // Drops what set-up already sent to default processing, so the list below holds these four keys
  // only.
  window_.defaulted.clear();
  Push(Key(SDL_SCANCODE_A, true, KMOD_NONE, false, 'a'));
  Push(Key(SDL_SCANCODE_A, true, KMOD_NONE, true, 'a'));
  Push(Key(SDL_SCANCODE_A, false, KMOD_NONE, false, 'a'));
  Push(Key(SDL_SCANCODE_D, true, KMOD_LALT, false, 'd'));
  EXPECT_TRUE(PumpAll());
  // The repeated A appears here as a second kWmKeyDown although the input handler never hears of
  // it: dropping a repeat does not stop the message. With Alt held, D comes as a system key
  // message.
  EXPECT_THAT(window_.defaulted,
              ElementsAre(platform::kWmKeyDown, platform::kWmKeyDown, platform::kWmKeyUp, platform::kWmSysKeyDown));
}

// ---------------------------------------------------------------- mouse

TEST_F(OutputWindowTest, PointerIsClampedToTheScreenInAWindow) {
  struct Case {
    int x, y;
    const char* call;
  };
  // Moves are measured between clamped positions, not raw ones. After 10,20 the event at 900,700
  // becomes 799,599, a move of 789,579; then -5,-3 becomes 0,0, a move of -799,-599. The first
  // move counts from 0,0. The cases build on each other, so their order matters.
  const Case cases[] = {
      {10, 20, "OnMouseMove(10,20,10,20)"},      {900, 700, "OnMouseMove(799,599,789,579)"},
      {-5, -3, "OnMouseMove(0,0,-799,-599)"},    {799, 599, "OnMouseMove(799,599,799,599)"},
      {800, 300, "OnMouseMove(799,300,0,-299)"},
  };
  for (const Case& c : cases) Push(Motion(c.x, c.y));
  EXPECT_TRUE(PumpAll());
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.call);
  EXPECT_THAT(input_.calls, ElementsAreArray(expected));
}

TEST_F(OutputWindowTest, FullScreenPointerGetsNoFrameOffsetAndStaysOnTheScreen) {
  host_.windowed = false;
  Push(Motion(10, 20));
  Push(Motion(900, 700));  // a drag held across to another monitor
  // Clamped to 0,5, which is -799,-594 from the previous clamped point 799,599.
  Push(Motion(-1, 5));
  EXPECT_TRUE(PumpAll());
  EXPECT_THAT(input_.calls, ElementsAre("OnMouseMove(10,20,10,20)", "OnMouseMove(799,599,789,579)",
                                        "OnMouseMove(0,5,-799,-594)"));
}

TEST_F(OutputWindowTest, NonClientMovesOnlyCountFullScreen) {
  // SendMessage hands the message straight to the window without SDL or the pump, so the result
  // can be checked at once. In a window, a move over the frame is ignored.
  window_.SendMessage({platform::kWmNcMouseMove, 0, 0, 900, 700});
  EXPECT_TRUE(input_.calls.empty());
  host_.windowed = false;
  window_.SendMessage({platform::kWmMouseMove, 0, 0, 10, 10});
  // Unlike the client-area moves above, this one arrives unclamped: 900,700 is 890,690 away from
  // 10,10.
  window_.SendMessage({platform::kWmNcMouseMove, 0, 0, 900, 700});
  EXPECT_THAT(input_.calls, ElementsAre("OnMouseMove(10,10,10,10)", "OnMouseMove(900,700,890,690)"));
}

TEST_F(OutputWindowTest, WheelArrivesInNotches) {
  for (float y : {1.0f, -1.0f, 0.5f, 2.0f}) Push(Wheel(y));
  EXPECT_TRUE(PumpAll());
  // A full notch is 120 in the message parameter, so 60 arrives as 0.5 and -30 as -0.25.
  window_.SendMessage({platform::kWmMouseWheel, platform::MakeWheelParam(60), 0, 0, 0});
  window_.SendMessage({platform::kWmMouseWheel, platform::MakeWheelParam(-30), 0, 0, 0});
  EXPECT_THAT(input_.calls, ElementsAre("OnMouseWheel(1.000)", "OnMouseWheel(-1.000)", "OnMouseWheel(0.500)",
                                        "OnMouseWheel(2.000)", "OnMouseWheel(0.500)", "OnMouseWheel(-0.250)"));
}

TEST_F(OutputWindowTest, DoubleClicksComeAsDownUpDoubleClickUp) {
  // The input layer numbers buttons left 0, right 1, middle 2, while SDL has left 1, middle 2,
  // right 3. The loop follows the input layer's order, so the expected calls count up from 0.
  for (Uint8 button : {Uint8{SDL_BUTTON_LEFT}, Uint8{SDL_BUTTON_RIGHT}, Uint8{SDL_BUTTON_MIDDLE}}) {
    Push(Button(button, true, 1));
    Push(Button(button, false, 1));
    // A press with two clicks arrives as OnButtonDblClk in place of OnButton(n,1). A handler thus
    // sees two releases for one plain press and must not count on them pairing up.
    Push(Button(button, true, 2));
    Push(Button(button, false, 2));
  }
  EXPECT_TRUE(PumpAll());
  EXPECT_THAT(input_.calls,
              ElementsAre("OnButton(0,1)", "OnButton(0,0)", "OnButtonDblClk(0)", "OnButton(0,0)", "OnButton(1,1)",
                          "OnButton(1,0)", "OnButtonDblClk(1)", "OnButton(1,0)", "OnButton(2,1)", "OnButton(2,0)",
                          "OnButtonDblClk(2)", "OnButton(2,0)"));
}

// ---------------------------------------------------------------- activation, paint, commands

TEST_F(OutputWindowTest, ActivationReleasesTheModifiersInOrder) {
  Push(Key(SDL_SCANCODE_LALT, true, KMOD_LALT));
  Push(Focus(false));
  EXPECT_TRUE(PumpAll());
  // Losing the focus releases nothing: left Alt still counts as pressed until the window is
  // activated again.
  EXPECT_THAT(input_.calls, ElementsAre("OnKey(56,1)"));
  EXPECT_THAT(host_.calls, ElementsAre("SetAppActive(0)", "ClearFrameOk"));
  EXPECT_EQ(platform::Window::CaptureOwner(), nullptr);

  input_.calls.clear();
  host_.calls.clear();
  Push(Focus(true));
  EXPECT_TRUE(PumpAll());
  // All six modifiers are released whether they were held or not; only left Alt was. The order is
  // left then right for Alt (56, 184), Ctrl (29, 157) and Shift (42, 54).
  EXPECT_THAT(input_.calls, ElementsAre("OnKey(56,0)", "OnKey(184,0)", "OnKey(29,0)", "OnKey(157,0)",
                                        "OnKey(42,0)", "OnKey(54,0)"));
  EXPECT_THAT(host_.calls, ElementsAre("SetAppActive(1)", "SetDeviceLost"));
  EXPECT_EQ(platform::Window::CaptureOwner(), &window_);
  EXPECT_EQ(log_,
            "COutputWindow::OnActivateApp: Deactivated\n"
            "COutputWindow::OnActivateApp: Activated\n");
  EXPECT_EQ(window_.defaulted.back(), platform::kWmActivateApp);

  // The window now owns the capture, so this second loss of focus shows that it is given up. The
  // check after the first loss could not, since nothing had been captured yet.
  Push(Focus(false));
  EXPECT_TRUE(PumpAll());
  EXPECT_EQ(platform::Window::CaptureOwner(), nullptr);
}

TEST_F(OutputWindowTest, NoCaptureBeforeTheDisplayIsReady) {
  // Only the capture depends on the display being ready; the host is still told of the activation
  // and the lost device.
  host_.displayReady = false;
  Push(Focus(true));
  EXPECT_TRUE(PumpAll());
  EXPECT_EQ(platform::Window::CaptureOwner(), nullptr);
  EXPECT_THAT(host_.calls, ElementsAre("SetAppActive(1)", "SetDeviceLost"));
}

TEST_F(OutputWindowTest, ExposePresentsTheLastFrame) {
  Push(WindowEvent(SDL_WINDOWEVENT_EXPOSED));
  EXPECT_TRUE(PumpAll());
  EXPECT_THAT(host_.calls, ElementsAre("crPresentWindowed"));
}

TEST_F(OutputWindowTest, MonitorPowerMarksTheDeviceLostAndStillGoesOn) {
  window_.defaulted.clear();
  window_.SendMessage({platform::kWmSysCommand, platform::kScMonitorPower, 2, 0, 0});
  EXPECT_THAT(host_.calls, ElementsAre("ClearFrameOk", "SetDeviceLost"));
  EXPECT_THAT(window_.defaulted, ElementsAre(platform::kWmSysCommand));
  // 61808 is kScMonitorPower written in decimal, and the 2 is the message's second parameter.
  EXPECT_EQ(log_, "COutputWindow::OnSysCommand: nID = 61808, lParam =        2\n");
  EXPECT_TRUE(window_.IsCreated());

  // Minimizing is a system command too, but leaves the host alone, so the reaction above belongs
  // to monitor power only.
  host_.calls.clear();
  window_.SendMessage({platform::kWmSysCommand, platform::kScMinimize, 0, 0, 0});
  EXPECT_TRUE(host_.calls.empty());
}

// ---------------------------------------------------------------- close

TEST_F(OutputWindowTest, CloseRunsTheShutdownSequenceAndEndsTheLoop) {
  Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
  // False because the pump took the quit message that follows the window's destruction.
  EXPECT_FALSE(PumpAll());
  // The order is part of the contract: templates are freed while the texture groups their models
  // release still exist, and the renderer itself goes last.
  EXPECT_THAT(host_.calls, ElementsAre("VideoShutdown", "FontShutdown", "FreeAllTemplates", "crTReleaseGroup(-1)",
                                       "crShutdown"));
  EXPECT_FALSE(window_.IsCreated());
  EXPECT_TRUE(platform::Pump().QuitReceived());
  // The loop keeps sending close while its quit flag is set; a gone window ignores it.
  EXPECT_FALSE(window_.SendMessage({platform::kWmClose, 0, 0, 0, 0}));
  // Still the five calls from the first close, so the shutdown did not run twice.
  EXPECT_EQ(host_.calls.size(), 5u);
}

TEST_F(OutputWindowTest, InterruptSignalRunsTheSameShutdown) {
  // Must come before the raise, since the default action for SIGINT would end the test process.
  // raise returns only after the handler has run, so the request is already there when PumpAll
  // starts.
  platform::InstallQuitSignalHandlers();
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_FALSE(PumpAll());
  EXPECT_THAT(host_.calls, ElementsAre("VideoShutdown", "FontShutdown", "FreeAllTemplates", "crTReleaseGroup(-1)",
                                       "crShutdown"));
  EXPECT_FALSE(window_.IsCreated());
}

// ---------------------------------------------------------------- start-up shape and stand-in

TEST_F(OutputWindowTest, StartupWindowIsHiddenCaptioned320By240) {
  // Asked of a fresh description and not of window_, because SetUp turned opengl off for the
  // window it created.
  EXPECT_TRUE(COutputWindow::StartupDesc().opengl);
  EXPECT_FALSE(COutputWindow::StartupDesc().fullscreen);
  EXPECT_EQ(window_.ClassName(), "OutputWindowClass");
  EXPECT_EQ(window_.Title(), "Korvane - The Meridane War");
  EXPECT_TRUE(window_.ReceivesDoubleClicks());
  EXPECT_FALSE(window_.IsVisible());
  int width = 0, height = 0;
  window_.GetClientSize(width, height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_NE(window_.Handle(), nullptr);
}

// Keeps what reaches the input layer: keys and buttons in the frame state's tables, the pointer,
// the wheel, double clicks and the typed text.
class StateKeepingInput : public InputHandler {
 public:
  void OnKey(int code, int pressed) override { GetFrameState().SetKey(code, pressed != 0); }
  void OnChar(int character) override {
    // Each character is kept as one byte, so zero and anything above 255 is left out.
    if (character > 0 && character < 256) typed_.push_back(static_cast<char>(character));
  }
  void OnMouseMove(int x, int y, int, int) override {
    pointerX_ = x;
    pointerY_ = y;
  }
  void OnMouseLeave() override { ++leaves_; }
  void OnMouseWheel(float notches) override { wheel_ += notches; }
  // The range check protects the tables, which are indexed by button 0 to 2. DoubleClicks below
  // has no such check, so its callers must stay within that range.
  void OnButton(int button, int pressed) override {
    if (button >= 0 && button < 3) GetFrameState().SetMouseButton(button, pressed != 0);
  }
  void OnButtonDblClk(int button) override {
    if (button >= 0 && button < 3) ++doubleClicks_[static_cast<size_t>(button)];
  }
  int PointerX() const { return pointerX_; }
  int PointerY() const { return pointerY_; }
  float WheelTotal() const { return wheel_; }
  int Leaves() const { return leaves_; }
  int DoubleClicks(int button) const { return doubleClicks_[static_cast<size_t>(button)]; }
  // Hands over the text and leaves an empty string behind, so a second call returns nothing until
  // more is typed.
  std::string TakeTypedText() { return std::exchange(typed_, std::string()); }

 private:
  std::array<int, 3> doubleClicks_{};
  int pointerX_ = 0;
  int pointerY_ = 0;
  float wheel_ = 0.0f;
  int leaves_ = 0;
  std::string typed_;
};

TEST_F(OutputWindowTest, TheInputLayerGetsKeysCharactersPointerLeaveButtonsAndWheel) {
  // The frame state is global and shared with other tests, so it is cleared before use and again
  // at the end.
  ResetFrameState();
  StateKeepingInput standIn;
  window_.SetInputHandler(&standIn);
  Push(Key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT));
  Push(Key(SDL_SCANCODE_H, true, KMOD_LSHIFT, false, 'h'));
  Push(Text("H"));
  Push(Key(SDL_SCANCODE_H, false, KMOD_LSHIFT, false, 'h'));
  Push(Text("\xC3\xA4"));  // ä
  Push(Key(SDL_SCANCODE_RCTRL, true, KMOD_RCTRL));
  Push(Text("c"));  // with Ctrl held the key gives its control character instead
  Push(Motion(900, 10));
  Push(Button(SDL_BUTTON_RIGHT, true, 1));
  Push(Button(SDL_BUTTON_LEFT, true, 1));
  Push(Button(SDL_BUTTON_LEFT, false, 1));
  Push(Button(SDL_BUTTON_LEFT, true, 2));
  Push(Wheel(0.5f));
  Push(Wheel(1.0f));
  Push(WindowEvent(SDL_WINDOWEVENT_LEAVE));
  EXPECT_TRUE(PumpAll());
  // A reference, not a copy: the checks after the later focus event read the updated state through
  // it.
  const FrameState& frame = GetFrameState();
  EXPECT_TRUE(frame.IsKeyDown(42));
  EXPECT_TRUE(frame.IsKeyDown(157));
  EXPECT_FALSE(frame.IsKeyDown(35));
  // The two UTF-8 bytes C3 A4 arrive as the single character E4, and the "c" sent while Ctrl was
  // held adds nothing.
  EXPECT_EQ(standIn.TakeTypedText(), "H\xE4");
  EXPECT_EQ(standIn.TakeTypedText(), "");
  EXPECT_EQ(standIn.PointerX(), 799);
  EXPECT_EQ(standIn.PointerY(), 10);
  // The right button was never released. The left one reads as up although its last event was a
  // press, because that press was a double click, which StateKeepingInput counts without setting
  // the button.
  EXPECT_NE(frame.MouseTimer(1).state, 0u);
  EXPECT_EQ(frame.MouseTimer(0).state, 0u);
  EXPECT_EQ(standIn.DoubleClicks(0), 1);
  EXPECT_FLOAT_EQ(standIn.WheelTotal(), 1.5f);
  EXPECT_EQ(standIn.Leaves(), 1);

  Push(Focus(true));  // coming back releases Shift and Ctrl
  EXPECT_TRUE(PumpAll());
  EXPECT_FALSE(frame.IsKeyDown(42));
  EXPECT_FALSE(frame.IsKeyDown(157));
  ResetFrameState();
}

TEST_F(OutputWindowTest, WithoutAHandlerInputIsDropped) {
  // A null handler is allowed. The test also depends on the key and the move being handled without
  // a crash, not only on the old recorder staying empty.
  window_.SetInputHandler(nullptr);
  Push(Key(SDL_SCANCODE_A, true, KMOD_NONE, false, 'a'));
  Push(Motion(5, 5));
  EXPECT_TRUE(PumpAll());
  EXPECT_TRUE(input_.calls.empty());
}

}  // namespace
}  // namespace kvz
