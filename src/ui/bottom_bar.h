// The bar along the bottom edge of a mission's screen: three groups of command buttons, the
// resource counters and the turn timer that counts the current turn down as minutes and
// seconds.
#pragma once

#include <array>
#include <cstdint>

#include "ui/hud_layout.h"
#include "ui/icon_button.h"
#include "ui/widget.h"

namespace kvz {

class TurnTimer;
using TurnTimerCallback = void (*)(TurnTimer* timer, void* parameter);

// The digit glyphs of "numbers.def": sprites whose position x is 20000 + n.
constexpr int32_t kTimerGlyphCode = 20000;
constexpr int kTimerGlyphSlots = 12;
constexpr int kTimerColonSlot = 11;

// A test's hold on the local player's turn clock: while held, the timer of the local player's
// turn stands still as it does during a briefing (the input script's "turntimer stop"), so that a
// slow run cannot lose its turn to the clock; the computer's turns run as ever.
void HoldLocalTurnTimer(bool held);
bool LocalTurnTimerHeld();

class TurnTimer : public Widget {
 public:
  // Not running, passive, no callback; the three layouts from the skin folder.
  explicit TurnTimer(const WidgetRect& rect);

  void Start(int32_t seconds);
  // Whole seconds left: (duration - elapsed) / 1000.
  int32_t GetRemaining() const;
  void SetExpireCallback(TurnTimerCallback function, void* parameter) {
    callback_ = function;
    parameter_ = parameter;
  }
  bool IsActive() const { return active_ != 0; }
  void SetActive(bool active) { active_ = active ? 1 : 0; }
  bool IsRunning() const { return elapsed_ != -1; }
  // Outside network games the elapsed time stands still while a briefing runs, the game is
  // paused, a camera effect runs or, for the local player's turn, a test holds it; at the
  // duration the timer stops and calls back once.
  void Update();
  int Draw(const WidgetPoint* origin) override;

  // The glyph slots a draw shows left to right (the colon only while the seconds are odd).
  struct Glyph {
    int slot;
    bool drawn;
  };
  std::array<Glyph, 5> ShownGlyphs() const;
  const LayoutSprite* GlyphSprite(int slot) const;

 private:
  uint32_t startTick_ = 0;
  int64_t duration_ = 0;
  int64_t elapsed_ = -1;
  void* parameter_ = nullptr;
  TurnTimerCallback callback_ = nullptr;
  int32_t active_ = 0;
  HudLayout numbers_;
  std::array<int, kTimerGlyphSlots> glyphs_{};  // index into numbers_, -1 none
  HudLayout normal_;
  HudLayout highlight_;
};

class BottomBar : public Widget {
 public:
  // Reads the HUD colours and "bottombar.def", places the placement-coded sprites, and makes the
  // turn timer.
  BottomBar();

  // Groups 0-2 (group 1 grows to the left of the centre); another group deletes the button.
  void AddButton(int group, IconButton* button);
  void AddCounter(ResourceCounter* counter);
  TurnTimer* GetTurnTimer() const { return timer_; }

  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  int OnWheel(float) override { return 1; }
  int OnMove(const WidgetPoint&) override { return 1; }

  ArgbColor colorWord = 0xff000000u;
  const HudLayout& Layout() const { return layout_; }

 private:
  int32_t nextX_[3] = {};
  uint32_t cell_ = 0;  // bits 0-2 column, bit 3 row
  HudLayout layout_;
  TurnTimer* timer_ = nullptr;
  int buttonTexture_ = -1;
};

}  // namespace kvz
