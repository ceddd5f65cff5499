// The window layer: PC scan codes, SDL events turned into window messages, the message pump
// with its main window and quit, signals, default processing, message boxes and metrics.
#include "platform/window/window.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/window/display.h"
#include "platform/window/event_translator.h"
#include "platform/window/key_codes.h"
#include "platform/window/message_box.h"

namespace kvz::platform {
namespace {

// ---------------------------------------------------------------- event makers

SDL_Event KeyEvent(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false,
                   SDL_Keycode sym = SDLK_UNKNOWN, Uint32 window = 1) {
  // Zeroed first, so fields not set here are 0. The scan code gives the key's position and sym
  // what the layout makes of it; they are set apart so a test can let them disagree.
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event TextEvent(const char* text, Uint32 window = 1) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}

SDL_Event MotionEvent(int x, int y, Uint32 window = 1) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event ButtonEvent(Uint8 button, bool down, Uint8 clicks = 1, Uint32 window = 1) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  e.button.x = 12;
  e.button.y = 34;
  return e;
}

SDL_Event WheelEvent(float preciseY, bool flipped = false, Uint32 window = 1) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.preciseY = preciseY;
  // The cast drops the fraction, so half a notch has y = 0 and can be seen in preciseY alone.
  e.wheel.y = static_cast<Sint32>(preciseY);
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

SDL_Event WindowEvent(Uint8 what, Uint32 window = 1) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = what;
  return e;
}

// The translator comes from the caller because it carries state between events: a text event takes
// its flags from the key pressed before it. The list starts empty, so the result is this event's
// messages alone.
std::vector<RoutedMessage> Translate(EventTranslator& t, const SDL_Event& e) {
  std::vector<RoutedMessage> out;
  t.Translate(e, out);
  return out;
}

// ---------------------------------------------------------------- scan codes

TEST(PcKeys, ScanCodesWithBit7ForExtendedKeys) {
  struct Case {
    SDL_Scancode key;
    // The scan code, plus 128 for extended keys: right Ctrl is 29 + 128 = 157 and the up arrow 72
    // + 128 = 200, while keypad 8 is plain 72. Num Lock counts as extended (69 + 128 = 197), which
    // keeps it apart from Pause at 69.
    int code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_5, 6},
      {SDL_SCANCODE_9, 10},         {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_Q, 16},
      {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_I, 23},         {SDL_SCANCODE_P, 25},
      {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_S, 31},         {SDL_SCANCODE_D, 32},
      {SDL_SCANCODE_L, 38},         {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},
      {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},       {SDL_SCANCODE_GRAVE, 41},
      {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F4, 62},        {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_F11, 87},       {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_RCTRL, 157},    {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_RALT, 184},
      {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_CAPSLOCK, 58},
      {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},
      {SDL_SCANCODE_DOWN, 208},     {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_END, 207},
      {SDL_SCANCODE_PAGEUP, 201},   {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
      {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_LGUI, 219},  {SDL_SCANCODE_APPLICATION, 221},
      {SDL_SCANCODE_NUMLOCKCLEAR, 197}, {SDL_SCANCODE_PAUSE, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
      {SDL_SCANCODE_KP_8, 72},      {SDL_SCANCODE_KP_4, 75},      {SDL_SCANCODE_KP_6, 77},
      {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_0, 82},      {SDL_SCANCODE_KP_PERIOD, 83},
      {SDL_SCANCODE_KP_PLUS, 78},   {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_KP_MULTIPLY, 55},
      {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_MUTE, 160},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputKeyCode(PcKeyForScancode(c.key)), c.code) << SDL_GetScancodeName(c.key);
  }
  // Keys a PC keyboard does not have, and positions out of range, have no scan code.
  EXPECT_EQ(PcKeyForScancode(SDL_SCANCODE_UNKNOWN).scanCode, 0);
  EXPECT_EQ(PcKeyForScancode(SDL_SCANCODE_LANG1).scanCode, 0);
  EXPECT_EQ(PcKeyForScancode(SDL_NUM_SCANCODES).scanCode, 0);
  EXPECT_EQ(PcKeyForScancode(-3).scanCode, 0);
}

// A Latin letter from the layout wins and is given in upper case, so 'd' becomes 68. Other symbols
// fall back to the key's position, which keeps digits and letters reachable on layouts that type
// something else there.
TEST(PcKeys, VirtualKeysFollowTheLayoutForLettersOnly) {
  EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_8, '8'), 56);
  EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_D, 'd'), 68);
  EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_Q, 'a'), 'A');   // a layout with A where Q is
  EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_8, '_'), 56);    // a digit row typing symbols
  EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_D, 0x432), 'D');  // a non-Latin letter: the position
  EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_F10, SDLK_F10), kVkF10);
  EXPECT_EQ(VirtualKeyFor(SDL_SCANCODE_F4, SDLK_F4), kVkF4);
}

// ---------------------------------------------------------------- key messages

TEST(EventTranslator, KeyMessagesCarryScanCodeExtendedAltRepeatAndTransition) {
  struct Case {
    const char* name;
    SDL_Event event;
    uint32_t message;
    uint32_t wParam;
    // Repeat count in the low 16 bits, scan code in bits 16 to 23, then bit 24 for extended keys,
    // bit 29 for Alt, bit 30 for a key that was already down and bit 31 for a release. Alt+D
    // released is 0xE0200001: bits 31, 30 and 29, scan code 0x20, count 1.
    uint32_t lParam;
  };
  // F10 is a system key without Alt, so its bit 29 stays clear. Ctrl with Alt is an ordinary key
  // message yet keeps bit 29. Alt's own release comes with no modifier left, and so is an ordinary
  // key-up.
  const Case cases[] = {
      {"press", KeyEvent(SDL_SCANCODE_A, true, KMOD_NONE, false, 'a'), kWmKeyDown, 'A', 0x001E0001},
      {"auto-repeat", KeyEvent(SDL_SCANCODE_A, true, KMOD_NONE, true, 'a'), kWmKeyDown, 'A', 0x401E0001},
      {"release", KeyEvent(SDL_SCANCODE_A, false, KMOD_NONE, false, 'a'), kWmKeyUp, 'A', 0xC01E0001},
      {"right Ctrl", KeyEvent(SDL_SCANCODE_RCTRL, true, KMOD_RCTRL), kWmKeyDown, 0x11, 0x011D0001},
      {"left Alt itself", KeyEvent(SDL_SCANCODE_LALT, true, KMOD_LALT), kWmSysKeyDown, 0x12, 0x20380001},
      {"Alt+D", KeyEvent(SDL_SCANCODE_D, true, KMOD_LALT, false, 'd'), kWmSysKeyDown, 'D', 0x20200001},
      {"right Alt+8", KeyEvent(SDL_SCANCODE_8, true, KMOD_RALT, false, '8'), kWmSysKeyDown, '8', 0x20090001},
      {"Alt+D released", KeyEvent(SDL_SCANCODE_D, false, KMOD_LALT, false, 'd'), kWmSysKeyUp, 'D', 0xE0200001},
      {"F10", KeyEvent(SDL_SCANCODE_F10, true), kWmSysKeyDown, kVkF10, 0x00440001},
      {"Ctrl+Alt is no system key", KeyEvent(SDL_SCANCODE_E, true, KMOD_LCTRL | KMOD_RALT, false, 'e'), kWmKeyDown,
       'E', 0x20120001},
      {"Alt released", KeyEvent(SDL_SCANCODE_LALT, false, KMOD_NONE), kWmKeyUp, 0x12, 0xC0380001},
      {"up arrow", KeyEvent(SDL_SCANCODE_UP, true), kWmKeyDown, 0x26, 0x01480001},
  };
  for (const Case& c : cases) {
    EventTranslator t;
    auto out = Translate(t, c.event);
    ASSERT_GE(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].windowId, 1u) << c.name;
    EXPECT_EQ(out[0].message.message, c.message) << c.name;
    EXPECT_EQ(out[0].message.wParam, c.wParam) << c.name;
    EXPECT_EQ(out[0].message.lParam, c.lParam) << std::hex << c.name << " " << out[0].message.lParam;
  }
  EventTranslator t;
  EXPECT_TRUE(Translate(t, KeyEvent(SDL_SCANCODE_UNKNOWN, true)).empty());
}

TEST(EventTranslator, CharactersTakeTheirKeysRepeatFlagAndSkipSystemAndCtrlKeys) {
  EventTranslator t;
  auto down = Translate(t, KeyEvent(SDL_SCANCODE_A, true, KMOD_NONE, false, 'a'));
  auto text = Translate(t, TextEvent("a"));
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].message.message, kWmChar);
  EXPECT_EQ(text[0].message.wParam, uint32_t{'a'});
  // The character repeats the whole lParam of the key press before it, which is how bit 30 later
  // tells a held key from a fresh one.
  EXPECT_EQ(text[0].message.lParam, down[0].message.lParam);

  Translate(t, KeyEvent(SDL_SCANCODE_A, true, KMOD_NONE, true, 'a'));
  text = Translate(t, TextEvent("a"));
  ASSERT_EQ(text.size(), 1u);
  EXPECT_TRUE(KeyDataPreviousDown(text[0].message.lParam));

  // Alt gives system characters, which this program does not handle; Ctrl gives control
  // characters from the key itself.
  Translate(t, KeyEvent(SDL_SCANCODE_X, true, KMOD_LALT, false, 'x'));
  EXPECT_TRUE(Translate(t, TextEvent("x")).empty());
  // Ctrl+A yields the key message and at once character 1, the letter's place in the alphabet. The
  // text event that follows must then be dropped, or the program would get a second character.
  auto ctrlA = Translate(t, KeyEvent(SDL_SCANCODE_A, true, KMOD_LCTRL, false, 'a'));
  ASSERT_EQ(ctrlA.size(), 2u);
  EXPECT_EQ(ctrlA[1].message.message, kWmChar);
  EXPECT_EQ(ctrlA[1].message.wParam, 1u);
  EXPECT_TRUE(Translate(t, TextEvent("a")).empty());

  // Characters outside the 8-bit set are dropped; the others are converted.
  Translate(t, KeyEvent(SDL_SCANCODE_E, true, KMOD_NONE, false, 'e'));
  // The UTF-8 bytes C3 A9 are U+00E9 and stay 0xE9, E2 82 AC is U+20AC and becomes 0x80, and E6 97
  // A5 is U+65E5, which has no 8-bit form. The lone FF is no valid sequence and gives nothing.
  text = Translate(t, TextEvent("\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5z\xFF"));  // é € 日 z, a stray byte
  std::vector<uint32_t> chars;
  for (const auto& m : text) chars.push_back(m.message.wParam);
  EXPECT_THAT(chars, ::testing::ElementsAre(0xE9u, 0x80u, uint32_t{'z'}));
}

// These characters come with the key event itself, with no text event needed. Ctrl changes some of
// them: Return gives 10 in place of 13 and Backspace 127 in place of 8. With Alt held, Backspace
// is a system key and types nothing.
TEST(EventTranslator, KeysThatTypeControlCharacters) {
  struct Case {
    SDL_Scancode key;
    Uint16 mod;
    SDL_Keycode sym;
    int character;  // -1: none
  };
  const Case cases[] = {
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, SDLK_BACKSPACE, 8}, {SDL_SCANCODE_TAB, KMOD_NONE, SDLK_TAB, 9},
      {SDL_SCANCODE_RETURN, KMOD_NONE, SDLK_RETURN, 13},      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, SDLK_KP_ENTER, 13},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, SDLK_ESCAPE, 27},      {SDL_SCANCODE_RETURN, KMOD_LCTRL, SDLK_RETURN, 10},
      {SDL_SCANCODE_BACKSPACE, KMOD_RCTRL, SDLK_BACKSPACE, 127}, {SDL_SCANCODE_Z, KMOD_LCTRL, 'z', 26},
      {SDL_SCANCODE_BACKSPACE, KMOD_LALT, SDLK_BACKSPACE, -1}, {SDL_SCANCODE_A, KMOD_NONE, 'a', -1},
      {SDL_SCANCODE_UP, KMOD_LCTRL, SDLK_UP, -1},
  };
  for (const Case& c : cases) {
    EventTranslator t;
    auto out = Translate(t, KeyEvent(c.key, true, c.mod, false, c.sym));
    if (c.character < 0) {
      EXPECT_EQ(out.size(), 1u) << SDL_GetScancodeName(c.key);
      continue;
    }
    ASSERT_EQ(out.size(), 2u) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(out[1].message.message, kWmChar);
    EXPECT_EQ(out[1].message.wParam, static_cast<uint32_t>(c.character)) << SDL_GetScancodeName(c.key);
  }
}

// Code points go to the bytes of Windows code page 1252, with -1 for those that have none and for
// control characters. U+0085 is refused although byte 0x85 is printable in that page, because the
// argument is a code point, not a byte.
TEST(EventTranslator, CharacterSet) {
  EXPECT_EQ(CharacterFor('A'), 'A');
  EXPECT_EQ(CharacterFor(0xE4), 0xE4);
  EXPECT_EQ(CharacterFor(0x20AC), 0x80);
  EXPECT_EQ(CharacterFor(0x2122), 0x99);
  EXPECT_EQ(CharacterFor(0x0178), 0x9F);
  EXPECT_EQ(CharacterFor(0x85), -1);  // a control character of the upper half
  EXPECT_EQ(CharacterFor(0x0A), -1);
  EXPECT_EQ(CharacterFor(0x7F), -1);
  EXPECT_EQ(CharacterFor(0x65E5), -1);
}

// ---------------------------------------------------------------- mouse and window events

TEST(EventTranslator, MouseButtonsWithDoubleClicksOnEvenPresses) {
  struct Case {
    SDL_Event event;
    uint32_t message;
  };
  // SDL counts presses in quick succession. An odd count is a plain press and an even one a double
  // click, so a triple click reads down, double, down; releases ignore the count.
  const Case cases[] = {
      {ButtonEvent(SDL_BUTTON_LEFT, true, 1), kWmLButtonDown},  {ButtonEvent(SDL_BUTTON_LEFT, false, 1), kWmLButtonUp},
      {ButtonEvent(SDL_BUTTON_LEFT, true, 2), kWmLButtonDblClk}, {ButtonEvent(SDL_BUTTON_LEFT, false, 2), kWmLButtonUp},
      {ButtonEvent(SDL_BUTTON_LEFT, true, 3), kWmLButtonDown},  {ButtonEvent(SDL_BUTTON_LEFT, true, 4), kWmLButtonDblClk},
      {ButtonEvent(SDL_BUTTON_RIGHT, true, 1), kWmRButtonDown}, {ButtonEvent(SDL_BUTTON_RIGHT, true, 2), kWmRButtonDblClk},
      {ButtonEvent(SDL_BUTTON_RIGHT, false, 2), kWmRButtonUp},  {ButtonEvent(SDL_BUTTON_MIDDLE, true, 1), kWmMButtonDown},
      {ButtonEvent(SDL_BUTTON_MIDDLE, true, 2), kWmMButtonDblClk}, {ButtonEvent(SDL_BUTTON_MIDDLE, false, 1), kWmMButtonUp},
  };
  for (const Case& c : cases) {
    EventTranslator t;
    auto out = Translate(t, c.event);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message.message, c.message);
    EXPECT_EQ(out[0].message.x, 12);
    EXPECT_EQ(out[0].message.y, 34);
  }
  EventTranslator t;
  EXPECT_TRUE(Translate(t, ButtonEvent(SDL_BUTTON_X1, true)).empty());
}

// Positions travel in the message's own x and y rather than packed into 16-bit halves, where 70000
// would wrap to 4464.
TEST(EventTranslator, MouseMovesKeepPositionsBeyondTheWindow) {
  EventTranslator t;
  auto out = Translate(t, MotionEvent(-40, 70000));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message.message, kWmMouseMove);
  EXPECT_EQ(out[0].message.x, -40);
  EXPECT_EQ(out[0].message.y, 70000);
}

// A notch is 120, so half a notch is 60, and a flipped wheel changes the sign. 1000 notches would
// be 120000, which is held to 32767, the largest signed 16-bit value.
TEST(EventTranslator, WheelDeltaIs120PerNotch) {
  struct Case {
    float preciseY;
    bool flipped;
    int delta;  // 0: no message
  };
  const Case cases[] = {{1.0f, false, 120}, {-1.0f, false, -120}, {0.5f, false, 60}, {2.0f, true, -240},
                        {0.0f, false, 0},   {1000.0f, false, 32767}};
  for (const Case& c : cases) {
    EventTranslator t;
    auto out = Translate(t, WheelEvent(c.preciseY, c.flipped));
    if (c.delta == 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message.message, kWmMouseWheel);
    EXPECT_EQ(WheelDelta(out[0].message.wParam), c.delta) << c.preciseY;
  }
}

TEST(EventTranslator, FocusLeavePaintCloseAndQuit) {
  struct Case {
    SDL_Event event;
    uint32_t windowId;
    uint32_t message;
    uint32_t wParam;
  };
  // SDL's quit event names no window, so the close message goes out with window id 0; the pump
  // gives that one to the main window.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  const Case cases[] = {
      {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, 7), 7, kWmActivateApp, 1},
      {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, 7), 7, kWmActivateApp, 0},
      {WindowEvent(SDL_WINDOWEVENT_LEAVE, 7), 7, kWmMouseLeave, 0},
      {WindowEvent(SDL_WINDOWEVENT_EXPOSED, 7), 7, kWmPaint, 0},
      {WindowEvent(SDL_WINDOWEVENT_CLOSE, 7), 7, kWmClose, 0},
      {quit, 0, kWmClose, 0},
  };
  for (const Case& c : cases) {
    EventTranslator t;
    auto out = Translate(t, c.event);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].windowId, c.windowId);
    EXPECT_EQ(out[0].message.message, c.message);
    EXPECT_EQ(out[0].message.wParam, c.wParam);
  }
  EventTranslator t;
  EXPECT_TRUE(Translate(t, WindowEvent(SDL_WINDOWEVENT_MOVED, 7)).empty());
}

// ---------------------------------------------------------------- windows and the pump

class RecordingWindow : public Window {
 public:
  std::vector<WindowMessage> received;

  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (const auto& m : received) ids.push_back(m.message);
    return ids;
  }

 protected:
  // Records before passing on. The default handling of kWmClose destroys the window, which calls
  // back in here with kWmDestroy; recording afterwards would list the two in reverse.
  void WindowProc(const WindowMessage& message) override {
    received.push_back(message);
    Window::WindowProc(message);
  }
};

class PumpTest : public ::testing::Test {
 protected:
  // The pump is one object shared by the tests, so it is reset before use and again in TearDown: a
  // quit left over from one test would end the next one's loop.
  void SetUp() override {
    ASSERT_TRUE(InitVideo());
    Pump().Reset();
    ASSERT_TRUE(RegisterWindowClass({"TestDoubleClickClass", true}));
  }
  void TearDown() override {
    RemoveQuitSignalHandlers();
    Pump().Reset();
    Drain();
  }
  static WindowDesc Desc(const char* className = "") {
    WindowDesc d;
    d.className = className;
    d.title = "test";
    d.opengl = false;
    return d;
  }
  // Creating a window makes SDL queue events of its own, such as shown or focus ones. Tests throw
  // them away after Create so that the messages they count are those they pushed.
  static void Drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  }
  // Takes a copy because SDL_PushEvent wants a non-const pointer. It returns 1 when the event was
  // queued, 0 when a filter refused it and a negative value on error.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  // Pumps until nothing waits; returns false when the quit message was taken.
  static bool PumpAll() {
    bool running = true;
    // PumpOne stands first so that it runs even after running has turned false; the other way
    // round, a quit would stop the pumping and waste the remaining passes. The guard ends the loop
    // if messages keep breeding new ones.
    for (int guard = 0; guard < 1000 && Pump().HasPendingEvent(); ++guard) running = Pump().PumpOne() && running;
    return running;
  }
};

TEST_F(PumpTest, PeekingLeavesTheEventForThePump) {
  RecordingWindow w;
  ASSERT_TRUE(w.Create(Desc()));
  Drain();
  EXPECT_FALSE(Pump().HasPendingEvent());
  Push(MotionEvent(5, 6, w.Id()));
  EXPECT_TRUE(Pump().HasPendingEvent());
  EXPECT_TRUE(Pump().HasPendingEvent());
  EXPECT_TRUE(w.received.empty());
  EXPECT_TRUE(Pump().PumpOne());
  ASSERT_EQ(w.received.size(), 1u);
  EXPECT_EQ(w.received[0].message, kWmMouseMove);
  EXPECT_EQ(w.received[0].x, 5);
  EXPECT_FALSE(Pump().HasPendingEvent());
}

TEST_F(PumpTest, OneEventsSeveralMessagesArriveOnePerPump) {
  RecordingWindow w;
  ASSERT_TRUE(w.Create(Desc()));
  Drain();
  // Backspace gives two messages, key down and character. The second waits its turn ahead of the
  // mouse move, although a single event produced both.
  Push(KeyEvent(SDL_SCANCODE_BACKSPACE, true, KMOD_NONE, false, SDLK_BACKSPACE, w.Id()));
  Push(MotionEvent(1, 1, w.Id()));
  EXPECT_TRUE(Pump().PumpOne());
  EXPECT_THAT(w.Ids(), ::testing::ElementsAre(kWmKeyDown));
  EXPECT_TRUE(Pump().HasPendingEvent());
  EXPECT_TRUE(Pump().PumpOne());
  EXPECT_THAT(w.Ids(), ::testing::ElementsAre(kWmKeyDown, kWmChar));
  EXPECT_TRUE(Pump().PumpOne());
  EXPECT_THAT(w.Ids(), ::testing::ElementsAre(kWmKeyDown, kWmChar, kWmMouseMove));
}

TEST_F(PumpTest, MessagesGoToTheirWindowAndOnlyDoubleClickClassesGetDoubleClicks) {
  RecordingWindow plain, doubles;
  ASSERT_TRUE(plain.Create(Desc()));
  ASSERT_TRUE(doubles.Create(Desc("TestDoubleClickClass")));
  EXPECT_FALSE(plain.ReceivesDoubleClicks());
  EXPECT_TRUE(doubles.ReceivesDoubleClicks());
  Drain();
  // Both presses carry a click count of 2; the window's class decides whether that stays a double
  // click or is turned back into a plain press.
  Push(ButtonEvent(SDL_BUTTON_LEFT, true, 2, plain.Id()));
  Push(ButtonEvent(SDL_BUTTON_RIGHT, true, 2, doubles.Id()));
  Push(ButtonEvent(SDL_BUTTON_LEFT, true, 1, 999999));  // no such window: dropped
  EXPECT_TRUE(PumpAll());
  EXPECT_THAT(plain.Ids(), ::testing::ElementsAre(kWmLButtonDown));
  EXPECT_THAT(doubles.Ids(), ::testing::ElementsAre(kWmRButtonDblClk));
}

TEST_F(PumpTest, DestroyingTheMainWindowEndsThePumpAfterEarlierMessages) {
  RecordingWindow main, other;
  ASSERT_TRUE(main.Create(Desc()));
  ASSERT_TRUE(other.Create(Desc()));
  Pump().SetMainWindow(&main);
  Drain();
  other.Destroy();  // not the main window: no quit
  EXPECT_FALSE(Pump().HasPendingEvent());
  // A posted message waits in the queue. Destroying the main window puts the quit behind it, so
  // the pump has two things to take: the stale paint and then the quit.
  ASSERT_TRUE(main.PostMessage({kWmPaint, 0, 0, 0, 0}));
  main.Destroy();
  EXPECT_FALSE(main.IsCreated());
  EXPECT_EQ(Pump().MainWindow(), nullptr);
  EXPECT_THAT(main.Ids(), ::testing::ElementsAre(kWmDestroy));  // the paint went with the window
  EXPECT_TRUE(Pump().HasPendingEvent());
  EXPECT_TRUE(Pump().PumpOne());   // the paint for the destroyed window, dropped
  EXPECT_FALSE(Pump().PumpOne());  // quit
  EXPECT_TRUE(Pump().QuitReceived());
  EXPECT_EQ(Pump().ExitCode(), 0);
  EXPECT_THAT(main.Ids(), ::testing::ElementsAre(kWmDestroy));
  EXPECT_FALSE(main.SendMessage({kWmPaint, 0, 0, 0, 0}));
  EXPECT_FALSE(main.PostMessage({kWmPaint, 0, 0, 0, 0}));
  // The quit stays known after a nested pump took it.
  EXPECT_FALSE(Pump().HasPendingEvent());
  EXPECT_TRUE(Pump().QuitReceived());
}

TEST_F(PumpTest, CloseDestroysAndAQuitRequestClosesTheMainWindow) {
  RecordingWindow main;
  ASSERT_TRUE(main.Create(Desc()));
  Pump().SetMainWindow(&main);
  Drain();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // False because one event sets off the whole chain: the close message reaches the main window,
  // default handling destroys it, and its destruction queues the quit.
  EXPECT_FALSE(PumpAll());
  EXPECT_THAT(main.Ids(), ::testing::ElementsAre(kWmClose, kWmDestroy));
  EXPECT_FALSE(main.IsCreated());
}

TEST_F(PumpTest, WindowCloseEventClosesThatWindow) {
  RecordingWindow main, other;
  ASSERT_TRUE(main.Create(Desc()));
  ASSERT_TRUE(other.Create(Desc()));
  Pump().SetMainWindow(&main);
  Drain();
  Push(WindowEvent(SDL_WINDOWEVENT_CLOSE, other.Id()));
  EXPECT_TRUE(PumpAll());
  EXPECT_FALSE(other.IsCreated());
  EXPECT_TRUE(main.IsCreated());
  EXPECT_FALSE(Pump().QuitReceived());
}

TEST_F(PumpTest, InterruptTerminateAndHangupSignalsCloseTheMainWindow) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The round before ended in a quit, which the pump would still remember.
    Pump().Reset();
    RecordingWindow main;
    ASSERT_TRUE(main.Create(Desc()));
    Pump().SetMainWindow(&main);
    Drain();
    InstallQuitSignalHandlers();
    // raise returns after the handler has run, so the pending flag can be checked straight away.
    // Without the handlers installed just above, the signal's default action would end the test
    // program.
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_TRUE(QuitSignalPending());
    EXPECT_TRUE(Pump().HasPendingEvent());
    // The signal leaves a flag, and the window is closed here, in the pump, which also clears the
    // flag. The quit from the destroyed window is then the next call's result.
    EXPECT_TRUE(Pump().PumpOne());
    EXPECT_FALSE(QuitSignalPending());
    EXPECT_THAT(main.Ids(), ::testing::ElementsAre(kWmClose, kWmDestroy)) << signal;
    EXPECT_FALSE(Pump().PumpOne());
    RemoveQuitSignalHandlers();
  }
}

TEST_F(PumpTest, ASignalWithoutAMainWindowEndsThePump) {
  InstallQuitSignalHandlers();
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_TRUE(Pump().HasPendingEvent());
  // With no main window to close, the first call already reports the end.
  EXPECT_FALSE(Pump().PumpOne());
  EXPECT_TRUE(Pump().QuitReceived());
}

TEST_F(PumpTest, AltF4AsksForTheCloseSystemCommand) {
  RecordingWindow w;
  ASSERT_TRUE(w.Create(Desc()));
  Drain();
  Push(KeyEvent(SDL_SCANCODE_F4, true, KMOD_LALT, false, SDLK_F4, w.Id()));
  EXPECT_TRUE(PumpAll());
  // The default handling passes the key on step by step: Alt+F4 becomes a system command, that a
  // close, and the close destroys the window. The pump goes on because this was not the main
  // window.
  ASSERT_THAT(w.Ids(), ::testing::ElementsAre(kWmSysKeyDown, kWmSysCommand, kWmClose, kWmDestroy));
  EXPECT_EQ(w.received[1].wParam, kScClose);
  EXPECT_FALSE(w.IsCreated());
}

TEST_F(PumpTest, CaptureBelongsToOneWindowAndEndsWithIt) {
  RecordingWindow a, b;
  ASSERT_TRUE(a.Create(Desc()));
  ASSERT_TRUE(b.Create(Desc()));
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_AUTO_CAPTURE), "0");  // no capture: drags stop at the edge
  a.SetCapture();
  EXPECT_EQ(Window::CaptureOwner(), &a);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_AUTO_CAPTURE), "1");
  // Takes the capture over from the other window without a release in between. There is one owner
  // for all windows, and SDL's hint follows whether there is one, not which.
  b.SetCapture();
  EXPECT_EQ(Window::CaptureOwner(), &b);
  // Destruction must drop the capture, or the owner would point at a window that is gone.
  b.Destroy();
  EXPECT_EQ(Window::CaptureOwner(), nullptr);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_AUTO_CAPTURE), "0");
  a.SetCapture();
  Window::ReleaseCapture();
  EXPECT_EQ(Window::CaptureOwner(), nullptr);
}

TEST_F(PumpTest, WindowsAreCreatedAsDescribed) {
  RecordingWindow w;
  WindowDesc d = Desc();
  d.className = "NoSuchClass";
  EXPECT_FALSE(w.Create(d));
  d = Desc();
  d.title = "Caption";
  d.width = 320;
  d.height = 240;
  // A failed Create leaves the object usable, so a second try with a valid class works; once the
  // window exists, Create refuses to make another.
  ASSERT_TRUE(w.Create(d));
  EXPECT_FALSE(w.Create(d));
  EXPECT_NE(w.Handle(), nullptr);
  EXPECT_NE(w.Id(), 0u);
  EXPECT_EQ(w.Title(), "Caption");
  EXPECT_FALSE(w.IsVisible());
  int width = 0, height = 0;
  w.GetClientSize(width, height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  w.Show(true);
  EXPECT_TRUE(w.IsVisible());
  w.SetClientSize(800, 600);
  w.GetClientSize(width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  w.Show(false);
  EXPECT_FALSE(w.IsVisible());
}

// A window larger than its picture (full screen over a larger desktop) turns the pointer's
// positions into the picture's pixels: the picture lies centred between black bars, and a
// position on a bar or beyond the picture is clamped to its edge.
TEST_F(PumpTest, APictureSmallerThanTheWindowTakesThePointerIntoItsPixels) {
  RecordingWindow w;
  WindowDesc d = Desc();
  d.width = 1920;
  d.height = 1080;
  ASSERT_TRUE(w.Create(d));
  w.SetPictureSize(640, 480);
  Drain();
  struct Case {
    int x, y;  // in the window
    int px, py;  // in the picture
  };
  // The picture is scaled by 1080 / 480 = 2.25 to 1440 wide, which leaves bars of 240. Window x
  // 960 gives (960 - 240) / 2.25 = 320, y 500 gives 222.2, cut to 222, and x 1919 on the right bar
  // is held to 639.
  const Case cases[] = {
      {240, 0, 0, 0},       {1679, 1079, 639, 479}, {960, 540, 320, 240},
      {0, 500, 0, 222},     {1919, 0, 639, 0},      {242, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Push(MotionEvent(c.x, c.y, w.Id()));
    SDL_Event press = ButtonEvent(SDL_BUTTON_LEFT, true, 1, w.Id());
    press.button.x = c.x;
    press.button.y = c.y;
    Push(press);
  }
  EXPECT_TRUE(PumpAll());
  ASSERT_EQ(w.received.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (const WindowMessage& m : {w.received[2 * i], w.received[2 * i + 1]}) {
      EXPECT_EQ(m.x, cases[i].px) << cases[i].x << "," << cases[i].y;
      EXPECT_EQ(m.y, cases[i].py) << cases[i].x << "," << cases[i].y;
    }
  }
  // The way from the picture into the window and back gives every pixel again.
  for (const auto& [px, py] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{320, 240}, std::pair{17, 401}}) {
    int32_t x = px, y = py;
    // Cutting off fractions both ways would not come back to the same pixel: 17 * 2.25 = 38.25,
    // cut to 38, divides back to 16.9 and thus 16. The forward step has to land inside the window
    // area that maps to the pixel.
    w.PictureToWindow(x, y);
    EXPECT_GE(x, 240);
    EXPECT_LT(x, 1680);
    w.WindowToPicture(x, y);
    EXPECT_EQ(x, px);
    EXPECT_EQ(y, py);
  }
  // A picture of the window's own size, or none, leaves the positions as they are.
  for (const auto& [pw, ph] : {std::pair{1920, 1080}, std::pair{0, 0}}) {
    w.SetPictureSize(pw, ph);
    // On the right bar of the earlier picture, where the old scaling would have given 639; an
    // unchanged 1700 shows it is no longer applied.
    int32_t x = 1700, y = 1000;
    w.WindowToPicture(x, y);
    EXPECT_EQ(x, 1700);
    EXPECT_EQ(y, 1000);
  }
}

// ---------------------------------------------------------------- desktop services

// Full screen shows the game's picture as large as it fits on the desktop, keeping its aspect,
// centred between black bars.
TEST(Display, APictureFitsTheScreenKeepingItsAspectCentred) {
  struct Case {
    int pw, ph, aw, ah;
    PictureRect fit;
  };
  // The tighter direction sets the scale. On 1366x768 that is the height, 768 / 480 = 1.6, so the
  // width is 1024 and the left bar (1366 - 1024) / 2 = 171. A picture or screen with no extent
  // gives an empty rectangle.
  const Case cases[] = {
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // wide screen: bars left and right
      {640, 480, 1024, 768, {0, 0, 1024, 768}},      // the same aspect fills it
      {640, 480, 1280, 1024, {0, 32, 1280, 960}},    // a taller screen: bars above and below
      {800, 600, 800, 600, {0, 0, 800, 600}},
      {1024, 768, 640, 480, {0, 0, 640, 480}},       // a larger picture is scaled down
      {640, 480, 1366, 768, {171, 0, 1024, 768}},
      {0, 480, 1920, 1080, {0, 0, 0, 0}},
      {640, 480, 0, 1080, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PictureRect r = FitPicture(c.pw, c.ph, c.aw, c.ah);
    EXPECT_EQ(r.x, c.fit.x) << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
    EXPECT_EQ(r.y, c.fit.y) << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
    EXPECT_EQ(r.width, c.fit.width) << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
    EXPECT_EQ(r.height, c.fit.height) << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
  }
}

TEST(Display, OffscreenOnlyWithoutADesktop) {
  // The arguments stand for SDL's driver variable, the X display and the Wayland display. The
  // offscreen driver is chosen when none of the three is given.
  EXPECT_EQ(ChooseVideoDriver(nullptr, nullptr, nullptr), "offscreen");
  EXPECT_EQ(ChooseVideoDriver("", "", ""), "offscreen");
  EXPECT_EQ(ChooseVideoDriver(nullptr, ":0", nullptr), "");
  EXPECT_EQ(ChooseVideoDriver(nullptr, nullptr, "wayland-0"), "");
  EXPECT_EQ(ChooseVideoDriver("offscreen", nullptr, nullptr), "");  // SDL reads the variable itself
}

TEST(Display, FrameAndCaptionMetricsAreZero) {
  ASSERT_TRUE(InitVideo());
  // With zero for frame and caption, arithmetic that adds them to a client size leaves it
  // unchanged.
  EXPECT_EQ(GetSystemMetrics(kSmCyCaption), 0);
  EXPECT_EQ(GetSystemMetrics(kSmCxDlgFrame), 0);
  EXPECT_EQ(GetSystemMetrics(kSmCyDlgFrame), 0);
  EXPECT_GT(GetSystemMetrics(kSmCxScreen), 0);
  EXPECT_GT(GetSystemMetrics(kSmCyScreen), 0);
}

TEST(Display, SystemCursorCanBeHidden) {
  ASSERT_TRUE(InitVideo());
  ShowSystemCursor(false);
  EXPECT_FALSE(SystemCursorShown());
  // Cursor visibility belongs to the process, so it is switched back on for the tests after this
  // one.
  ShowSystemCursor(true);
  EXPECT_TRUE(SystemCursorShown());
}

TEST(MessageBox, RecordersTakeTheCallsAndNest) {
  // While a recorder lives, ShowMessage adds to its list. The newest one gets the calls and hands
  // them back to the one before when it goes out of scope, so the inner text is missing from the
  // outer list.
  MessageBoxRecorder outer;
  ShowMessage("Cannot attach sound device !!!!", "Error");
  {
    MessageBoxRecorder inner;
    ShowMessage("inner text", "Fatal Error", MessageKind::kError);
    ASSERT_EQ(inner.calls().size(), 1u);
    EXPECT_EQ(inner.calls()[0].caption, "Fatal Error");
    EXPECT_EQ(inner.calls()[0].kind, MessageKind::kError);
  }
  ShowMessage("last", "Warning", MessageKind::kWarning);
  ASSERT_EQ(outer.calls().size(), 2u);
  EXPECT_EQ(outer.calls()[0].text, "Cannot attach sound device !!!!");
  EXPECT_EQ(outer.calls()[0].caption, "Error");
  EXPECT_EQ(outer.calls()[0].kind, MessageKind::kPlain);
  EXPECT_EQ(outer.calls()[1].text, "last");
}

TEST(MessageBox, WithoutADesktopTheMessageGoesToStderr) {
  ASSERT_TRUE(InitVideo());
  if (HasDisplay()) GTEST_SKIP() << "a desktop is present; the box would wait for a person";
  ::testing::internal::CaptureStderr();
  ShowMessage("No 3D acceleration available", "Fatal Error", MessageKind::kError);
  // The caption comes first, and the message kind leaves no trace in the text.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Fatal Error: No 3D acceleration available\n");
}

}  // namespace
}  // namespace kvz::platform
